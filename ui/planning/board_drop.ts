// Where a scene card dragged over the board would go: before or after a card
// by the half of it under the pointer, or at the end of a chapter over its
// head or its add card. A place the tree's move rule refuses is no target.
import type { TreeNode } from "../data/records";
import { moveSlot, type MovePosition, type NodeMap } from "../data/tree_rules";

export interface DropTarget {
  targetId: string;
  position: MovePosition;
}

export function sideOfCard(pointerX: number, left: number, width: number): "before" | "after" {
  return pointerX - left < width / 2 ? "before" : "after";
}

/** The target for dropping draggedId at position of targetId, or null when the move rule refuses it. */
export function dropTarget(nodes: NodeMap, draggedId: string, targetId: string, position: MovePosition): DropTarget | null {
  return moveSlot(nodes, draggedId, targetId, position) ? { targetId, position } : null;
}

export function sameTarget(a: DropTarget | null, b: DropTarget | null): boolean {
  return a === b || (a !== null && b !== null && a.targetId === b.targetId && a.position === b.position);
}

/** Whether a node can be dragged on the board: scenes only. */
export function draggable(node: TreeNode): boolean {
  return node.kind === "scene";
}
