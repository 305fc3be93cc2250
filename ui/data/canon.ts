// Canon facts against the story's own chronology: where each scene stands in
// the world's time, and whether a fact holds at a given scene.
import type { CanonFact, RecordMap, ScenePlan } from "./records";
import { scenesInOrder, type NodeMap } from "./tree_rules";

export type FactValidity = "obowiazuje" | "jeszcze-nie" | "juz-nie";

/** How a validity reads in the assistant's context. */
export const VALIDITY_WORDING: Readonly<Record<FactValidity, string>> = Object.freeze({
  obowiazuje: "obowiązuje",
  "jeszcze-nie": "JESZCZE NIE obowiązuje w tej scenie",
  "juz-nie": "JUŻ NIE obowiązuje",
});

/**
 * The chronological position of every scene of the book (trashed ones left
 * out): its chrono key when set, else its 1-based place in reading order.
 * A caller that has the reading order at hand may pass it.
 */
export function chronoPositions(
  nodes: NodeMap,
  scenes: RecordMap<ScenePlan>,
  order: readonly { id: string }[] = scenesInOrder(nodes),
): Map<string, number> {
  const positions = new Map<string, number>();
  order.forEach((scene, i) => {
    const key = scenes[scene.id]?.chronoKey;
    positions.set(scene.id, key ?? i + 1);
  });
  return positions;
}

/**
 * Whether a fact holds at a scene. The start scene is inclusive and the end
 * scene exclusive; a start or end that has no position (trashed, purged) is
 * ignored, leaving the fact open on that side; a scene without a position
 * sees every fact as holding.
 */
export function factValidity(
  fact: Pick<CanonFact, "validFrom" | "validTo">,
  sceneId: string,
  positions: ReadonlyMap<string, number>,
): FactValidity {
  const p = positions.get(sceneId);
  if (p === undefined) return "obowiazuje";
  const from = fact.validFrom === null ? undefined : positions.get(fact.validFrom);
  if (from !== undefined && p < from) return "jeszcze-nie";
  const to = fact.validTo === null ? undefined : positions.get(fact.validTo);
  if (to !== undefined && p >= to) return "juz-nie";
  return "obowiazuje";
}

/**
 * The 1-based rank of each scene when the scenes are sorted by chronological
 * position; equal positions keep reading order. `order` is the reading order.
 */
export function chronoRanks(order: readonly { id: string }[], positions: ReadonlyMap<string, number>): Map<string, number> {
  const indexed = order.map((scene, i) => ({ id: scene.id, i, p: positions.get(scene.id) ?? i + 1 }));
  indexed.sort((a, b) => a.p - b.p || a.i - b.i);
  return new Map(indexed.map((s, rank) => [s.id, rank + 1]));
}
