// The common trash list: tree nodes (those whose parent did not go to the
// trash at the same time) and trashed cards, newest first.
import type { Card, RecordMap, TreeNode } from "./records";
import { trashEntries, type NodeMap } from "./tree_rules";

export type TrashEntry = { type: "node"; node: TreeNode; deletedAt: number } | { type: "card"; card: Card; deletedAt: number };

export function trashList(nodes: NodeMap, entities: RecordMap<Card>): TrashEntry[] {
  const list: TrashEntry[] = [
    ...trashEntries(nodes).map((node) => ({ type: "node" as const, node, deletedAt: node.deletedAt! })),
    ...Object.values(entities)
      .filter((card) => card.deletedAt !== null)
      .map((card) => ({ type: "card" as const, card, deletedAt: card.deletedAt! })),
  ];
  return list.sort((a, b) => b.deletedAt - a.deletedAt);
}
