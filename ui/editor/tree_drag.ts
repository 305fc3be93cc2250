// Where a dragged tree row would land: the candidate positions for the
// pointer's height within a row, and the first of them the move rule allows.
import type { NodeKind } from "../data/records";
import { moveSlot, type MovePosition, type NodeMap } from "../data/tree_rules";

export interface DropTarget {
  /** The row dropped on, or null for the top level (the end zone). */
  targetId: string | null;
  position: MovePosition;
}

/** Candidates for r, the pointer's height within the row from 0 (top) to 1 (bottom). */
export function dropCandidates(rowKind: NodeKind, r: number): MovePosition[] {
  if (rowKind === "scene") return [r < 0.5 ? "before" : "after"];
  if (r < 0.25) return ["before", "inside"];
  if (r > 0.75) return ["after", "inside"];
  return ["inside", r < 0.5 ? "before" : "after"];
}

/** The first candidate the move rule allows for the dragged node, or null (the row refuses the drop). */
export function dropTarget(nodes: NodeMap, draggedId: string, rowId: string, r: number): DropTarget | null {
  const row = nodes[rowId];
  if (!row) return null;
  for (const position of dropCandidates(row.kind, r)) {
    if (moveSlot(nodes, draggedId, rowId, position)) return { targetId: rowId, position };
  }
  return null;
}

/** The end zone below the last row: the top level, for what may stand there. */
export function endZoneTarget(nodes: NodeMap, draggedId: string): DropTarget | null {
  return moveSlot(nodes, draggedId, null, "inside") ? { targetId: null, position: "inside" } : null;
}
