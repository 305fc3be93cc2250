// The scenes of the book as the view's pickers offer them: "#n title" in
// reading order.
import { sceneReference } from "../../data/canon";
import { scenesInOrder, type NodeMap } from "../../data/tree_rules";
import type { PickerOption } from "../../editor/fields/picker_field";

/** Each scene's number: its place in reading order, 1-based. */
export function sceneNumbers(nodes: NodeMap): Map<string, number> {
  return new Map(scenesInOrder(nodes).map((scene, i) => [scene.id, i + 1]));
}

export function sceneOptions(nodes: NodeMap): PickerOption[] {
  const numbers = sceneNumbers(nodes);
  return [...numbers.keys()].map((id) => ({ id, label: sceneReference(id, nodes, numbers)! }));
}
