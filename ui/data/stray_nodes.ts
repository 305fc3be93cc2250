// A damaged or hand-edited file can hold nodes the tree cannot reach from the
// top level: a parent that is gone, parents in a ring (A under B under A), or
// a node under one that cannot hold it (a scene under a scene). Every walk of
// the tree would lose them, or go round for ever. They are shown at the
// nearest place that can hold them, or at the top level, in the state only:
// the file keeps its rows until the author moves such a node, which writes a
// valid parent like any move.
import { canHold, type NodeMap } from "./tree_rules";
import type { TreeNode } from "./records";

/** The node map with every node reachable from the top level under a parent that may hold it; the same map when all are. */
export function containStrayNodes(nodes: NodeMap): NodeMap {
  const parentOf = new Map<string, string | null>();
  for (const node of Object.values(nodes)) parentOf.set(node.id, node.parentId);

  const children = new Map<string | null, string[]>();
  const indexChildren = () => {
    children.clear();
    for (const [id, parentId] of parentOf) {
      const list = children.get(parentId);
      if (list) list.push(id);
      else children.set(parentId, [id]);
    }
  };
  indexChildren();

  // Breadth first from the top, so a ring is never entered twice.
  const reached = new Set<string>();
  const reachFrom = (start: string | null) => {
    const queue: (string | null)[] = [start];
    if (start !== null) reached.add(start);
    while (queue.length > 0) {
      for (const id of children.get(queue.pop()!) ?? []) {
        if (reached.has(id)) continue;
        reached.add(id);
        queue.push(id);
      }
    }
  };
  reachFrom(null);

  if (reached.size < parentOf.size) {
    // Lift one node at a time and reach what hangs below it: first those
    // whose parent is missing, then one node of each ring (the ring's
    // smallest id, for the same result on every opening).
    const unreached = () => [...parentOf.keys()].filter((id) => !reached.has(id)).sort();
    for (const id of unreached()) {
      const parentId = parentOf.get(id)!;
      if (parentId !== null && !parentOf.has(parentId)) {
        parentOf.set(id, null);
        reachFrom(id);
      }
    }
    for (let left = unreached(); left.length > 0; left = unreached()) {
      const seen = new Set<string>();
      let id = left[0]!;
      while (!seen.has(id)) {
        seen.add(id);
        id = parentOf.get(id)!;
      }
      const ring = [...seen].filter((n) => !reached.has(n));
      const lifted = ring.slice(ring.indexOf(id)).sort()[0]!;
      parentOf.set(lifted, null);
      reachFrom(lifted);
    }
    indexChildren();
  }

  // A node under a parent that cannot hold it goes up to the nearest
  // ancestor that can, or to the top level. Top down, so an ancestor is
  // already where it stays when its descendants are placed.
  const kindOf = (id: string | null) => (id === null ? null : nodes[id]!.kind);
  const stack: string[] = [...(children.get(null) ?? [])];
  while (stack.length > 0) {
    const id = stack.pop()!;
    let target = parentOf.get(id)!;
    while (target !== null && !canHold(kindOf(target), nodes[id]!.kind)) target = parentOf.get(target)!;
    parentOf.set(id, target);
    for (const child of children.get(id) ?? []) stack.push(child);
  }

  let changed = false;
  const out: Record<string, TreeNode> = {};
  for (const node of Object.values(nodes)) {
    const parentId = parentOf.get(node.id)!;
    if (parentId === node.parentId) out[node.id] = node;
    else {
      changed = true;
      out[node.id] = { ...node, parentId };
    }
  }
  return changed ? out : nodes;
}
