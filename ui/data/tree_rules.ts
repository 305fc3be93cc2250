// The rules of the novel tree, as pure functions over the node map: which
// kind may sit where, reading order, chapter numbers, display titles, and
// where a new or moved node goes. Nothing here touches the database.
import type { NodeKind, RecordMap, TextStats, TreeNode } from "./records";

export type NodeMap = RecordMap<TreeNode>;

export const KIND_LABELS: Readonly<Record<NodeKind, string>> = Object.freeze({
  act: "Akt",
  chapter: "Rozdział",
  scene: "Scena",
});

/** Whether a node of `kind` may sit under a parent of `parentKind` (null: the top level of the book). */
export function canHold(parentKind: NodeKind | null, kind: NodeKind): boolean {
  switch (parentKind) {
    case null:
      return kind === "act" || kind === "chapter";
    case "act":
      return kind === "chapter";
    case "chapter":
      return kind === "scene";
    default:
      return false;
  }
}

// Keys compare as byte strings; they are ASCII, so UTF-16 order is byte order.
// Equal keys (a hand-edited file) fall back to the id so the order is stable.
function bySortKey(a: TreeNode, b: TreeNode): number {
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

interface TreeIndex {
  /** Children of each parent (null: top level), trashed ones included, in key order. */
  children: Map<string | null, TreeNode[]>;
  chapterNumbers?: ReadonlyMap<string, number>;
  actNumbers?: ReadonlyMap<string, number>;
}

// The map is replaced, never changed, on every state change, so what is
// derived from one map object can be kept with it.
const indexes = new WeakMap<NodeMap, TreeIndex>();

function indexOf(nodes: NodeMap): TreeIndex {
  let index = indexes.get(nodes);
  if (!index) {
    const children = new Map<string | null, TreeNode[]>();
    for (const node of Object.values(nodes)) {
      const list = children.get(node.parentId);
      if (list) list.push(node);
      else children.set(node.parentId, [node]);
    }
    for (const list of children.values()) list.sort(bySortKey);
    index = { children };
    indexes.set(nodes, index);
  }
  return index;
}

const EMPTY: readonly TreeNode[] = Object.freeze([]);

function allChildren(nodes: NodeMap, parentId: string | null): readonly TreeNode[] {
  return indexOf(nodes).children.get(parentId) ?? EMPTY;
}

/** The children of parentId (null: the top level) in key order, without trashed ones unless asked. */
export function childrenOf(nodes: NodeMap, parentId: string | null, includeTrashed = false): TreeNode[] {
  const list = allChildren(nodes, parentId);
  return includeTrashed ? [...list] : list.filter((n) => n.deletedAt === null);
}

/** Every node below id, trashed or not, each listed before its own descendants. */
export function descendantsOf(nodes: NodeMap, id: string): TreeNode[] {
  const out: TreeNode[] = [];
  const seen = new Set<string>([id]);
  const walk = (parentId: string) => {
    for (const child of allChildren(nodes, parentId)) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      out.push(child);
      walk(child.id);
    }
  };
  walk(id);
  return out;
}

/** The node's parent, grandparent and so on up to the top level. */
export function ancestorsOf(nodes: NodeMap, id: string): TreeNode[] {
  const out: TreeNode[] = [];
  const seen = new Set<string>([id]);
  let parentId = nodes[id]?.parentId ?? null;
  while (parentId !== null && !seen.has(parentId)) {
    const parent = nodes[parentId];
    if (!parent) break;
    seen.add(parentId);
    out.push(parent);
    parentId = parent.parentId;
  }
  return out;
}

/** Whether ancestorId lies on the chain of parents above id. */
export function isInside(nodes: NodeMap, ancestorId: string, id: string): boolean {
  return ancestorsOf(nodes, id).some((n) => n.id === ancestorId);
}

/** The scenes in reading order under rootId (null: the whole book); trashed nodes and all under them are skipped. */
export function scenesInOrder(nodes: NodeMap, rootId: string | null = null): TreeNode[] {
  const root = rootId === null ? null : nodes[rootId];
  if (root?.kind === "scene") return [root];
  const out: TreeNode[] = [];
  const walk = (parentId: string | null, depth: number) => {
    if (depth > 3) return;
    for (const child of allChildren(nodes, parentId)) {
      if (child.deletedAt !== null) continue;
      if (child.kind === "scene") out.push(child);
      else walk(child.id, depth + 1);
    }
  };
  walk(rootId, 0);
  return out;
}

/** The non-trashed chapters in reading order: top-level ones and those of non-trashed top-level acts. */
export function chaptersInOrder(nodes: NodeMap): TreeNode[] {
  const out: TreeNode[] = [];
  for (const top of allChildren(nodes, null)) {
    if (top.deletedAt !== null) continue;
    if (top.kind === "chapter") out.push(top);
    else if (top.kind === "act") {
      for (const ch of allChildren(nodes, top.id)) if (ch.deletedAt === null && ch.kind === "chapter") out.push(ch);
    }
  }
  return out;
}

/** Chapter numbers 1, 2, 3, … in reading order over the whole book, running on across acts. */
export function chapterNumbers(nodes: NodeMap): ReadonlyMap<string, number> {
  const index = indexOf(nodes);
  index.chapterNumbers ??= new Map(chaptersInOrder(nodes).map((ch, i) => [ch.id, i + 1]));
  return index.chapterNumbers;
}

function actNumbers(nodes: NodeMap): ReadonlyMap<string, number> {
  const index = indexOf(nodes);
  index.actNumbers ??= new Map(
    allChildren(nodes, null)
      .filter((n) => n.deletedAt === null && n.kind === "act")
      .map((act, i) => [act.id, i + 1]),
  );
  return index.actNumbers;
}

/** The title as stored, or a made-up one when it is empty or only white space. */
export function displayTitle(node: TreeNode, nodes: NodeMap): string {
  if (node.title.trim() !== "") return node.title;
  if (node.kind === "scene") return "Scena bez tytułu";
  const n = (node.kind === "chapter" ? chapterNumbers(nodes) : actNumbers(nodes)).get(node.id);
  const label = KIND_LABELS[node.kind] ?? node.kind;
  return n === undefined ? label : `${label} ${n}`;
}

/** Words of the scenes in the node's subtree, trashed ones included. */
export function subtreeWords(nodes: NodeMap, stats: RecordMap<TextStats>, id: string): number {
  const node = nodes[id];
  if (!node) return 0;
  return [node, ...descendantsOf(nodes, id)]
    .filter((n) => n.kind === "scene")
    .reduce((sum, n) => sum + (stats[n.id]?.words ?? 0), 0);
}

/** Neighbours of a new key: null on an open side. */
export interface KeySlot {
  parentId: string | null;
  left: string | null;
  right: string | null;
}

// Keys are placed among all siblings, trashed ones included: a trashed
// sibling comes back with its key, and two siblings must never share one.

/** Where a new child of parentId goes: right after afterId when it is one of the children, else after the last. */
export function slotAfter(nodes: NodeMap, parentId: string | null, afterId?: string | null): KeySlot {
  const siblings = allChildren(nodes, parentId);
  const at = afterId == null ? -1 : siblings.findIndex((n) => n.id === afterId);
  if (at >= 0) return { parentId, left: siblings[at]!.sortKey, right: siblings[at + 1]?.sortKey ?? null };
  return { parentId, left: siblings[siblings.length - 1]?.sortKey ?? null, right: null };
}

export type MovePosition = "inside" | "before" | "after";

/** Where node id goes when dropped at targetId (null: the top level), or null when the move is not allowed. */
export function moveSlot(nodes: NodeMap, id: string, targetId: string | null, position: MovePosition): KeySlot | null {
  const node = nodes[id];
  if (!node || targetId === id) return null;
  const target = targetId === null ? null : nodes[targetId];
  if (target === undefined) return null;
  if (target && isInside(nodes, id, target.id)) return null;

  if (position === "inside" || target === null) {
    if (!canHold(target?.kind ?? null, node.kind)) return null;
    const siblings = allChildren(nodes, target?.id ?? null).filter((n) => n.id !== id);
    return { parentId: target?.id ?? null, left: siblings[siblings.length - 1]?.sortKey ?? null, right: null };
  }

  const parent = target.parentId === null ? null : nodes[target.parentId];
  if (parent === undefined) return null;
  if (!canHold(parent?.kind ?? null, node.kind)) return null;
  const siblings = allChildren(nodes, target.parentId).filter((n) => n.id !== id);
  const s = siblings.findIndex((n) => n.id === target.id);
  const [left, right] = position === "before" ? [siblings[s - 1], siblings[s]] : [siblings[s], siblings[s + 1]];
  return { parentId: target.parentId, left: left?.sortKey ?? null, right: right?.sortKey ?? null };
}

/** Where a new node of `kind` goes when added near the selection. */
export type NearPlacement =
  | { parentId: string | null; afterId: string | null }
  /** A scene with no chapter to go to: a chapter is made first, at the end of chapterParentId. */
  | { chapterParentId: string | null };

export function placeNear(nodes: NodeMap, selectedId: string | null, kind: NodeKind): NearPlacement {
  const selected = selectedId === null ? undefined : nodes[selectedId];
  // A selection in the trash (a remembered one may be) must not lead the new
  // node into the trash with it: trashed nodes of the chain are passed over.
  const chain = (selected ? [selected, ...ancestorsOf(nodes, selected.id)] : []).filter((n) => n.deletedAt === null);
  const chapterOfChain = chain.find((n) => n.kind === "chapter");
  const actOfChain = chain.find((n) => n.kind === "act");

  if (kind === "scene") {
    const chapters = chapterOfChain ? [chapterOfChain] : chaptersInOrder(nodes);
    const chapter = chapters[chapters.length - 1];
    if (!chapter) return { chapterParentId: actOfChain?.id ?? null };
    const after = selected && selected.deletedAt === null && selected.kind === "scene" && selected.parentId === chapter.id;
    return { parentId: chapter.id, afterId: after ? selected.id : null };
  }
  if (kind === "chapter") {
    if (chapterOfChain) return { parentId: chapterOfChain.parentId, afterId: chapterOfChain.id };
    return { parentId: actOfChain?.id ?? null, afterId: null };
  }
  return { parentId: null, afterId: actOfChain?.id ?? null };
}

/** What goes to the trash with node id: the node and its descendants not already there. */
export function trashSet(nodes: NodeMap, id: string): string[] {
  if (!nodes[id]) return [];
  return [id, ...descendantsOf(nodes, id).filter((n) => n.deletedAt === null).map((n) => n.id)];
}

/**
 * What comes back with node id: the node, its descendants trashed at the same
 * time, and its trashed ancestors up to the first one that is not trashed.
 */
export function restoreSet(nodes: NodeMap, id: string): string[] {
  const node = nodes[id];
  if (!node) return [];
  const together =
    node.deletedAt === null ? [] : descendantsOf(nodes, id).filter((n) => n.deletedAt === node.deletedAt);
  const up: TreeNode[] = [];
  for (const ancestor of ancestorsOf(nodes, id)) {
    if (ancestor.deletedAt === null) break;
    up.push(ancestor);
  }
  return [id, ...together.map((n) => n.id), ...up.map((n) => n.id)];
}

/** Entries of the trash list, newest first: trashed nodes whose parent did not go to the trash at the same time. */
export function trashEntries(nodes: NodeMap): TreeNode[] {
  return Object.values(nodes)
    .filter((n) => {
      if (n.deletedAt === null) return false;
      const parent = n.parentId === null ? undefined : nodes[n.parentId];
      return !parent || parent.deletedAt !== n.deletedAt;
    })
    .sort((a, b) => b.deletedAt! - a.deletedAt!);
}
