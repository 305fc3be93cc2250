// The scene filter of the plan board and the outline: narrator, status,
// character and thread. The shown tree holds every scene that passes and its
// ancestors, so acts and chapters without such a scene drop out.
import { comparePl } from "./card_list";
import type { Card, Link, RecordMap, ScenePlan } from "./records";
import { ancestorsOf, scenesInOrder, type NodeMap } from "./tree_rules";

export interface PlanFilter {
  pov: string;
  status: string;
  character: string;
  thread: string;
}

export const NO_FILTER: PlanFilter = Object.freeze({ pov: "", status: "", character: "", thread: "" });

export function filterIsSet(f: PlanFilter): boolean {
  return f.pov !== "" || f.status !== "" || f.character !== "" || f.thread !== "";
}

function linkedScenes(links: RecordMap<Link>, type: string, cardId: string): Set<string> {
  const out = new Set<string>();
  for (const l of Object.values(links)) if (l.type === type && l.toId === cardId) out.add(l.fromId);
  return out;
}

/** The node map the board shows: the whole map with no filter, else passing scenes and their ancestors. */
export function shownNodes(nodes: NodeMap, scenes: RecordMap<ScenePlan>, links: RecordMap<Link>, f: PlanFilter): NodeMap {
  if (!filterIsSet(f)) return nodes;
  const withCharacter = f.character === "" ? null : linkedScenes(links, "scena-postac", f.character);
  const withThread = f.thread === "" ? null : linkedScenes(links, "scena-watek", f.thread);
  const out: Record<string, NodeMap[string]> = {};
  for (const node of Object.values(nodes)) {
    if (node.kind !== "scene" || node.deletedAt !== null) continue;
    const plan = scenes[node.id];
    if (f.pov !== "" && plan?.pov !== f.pov) continue;
    if (f.status !== "" && plan?.status !== f.status) continue;
    if (withCharacter && !withCharacter.has(node.id)) continue;
    if (withThread && !withThread.has(node.id)) continue;
    out[node.id] = node;
    for (const a of ancestorsOf(nodes, node.id)) out[a.id] = a;
  }
  return out;
}

/** Every distinct non-empty narrator of the scenes out of the trash, in reading order of first use. */
export function narrators(nodes: NodeMap, scenes: RecordMap<ScenePlan>): string[] {
  const seen = new Set<string>();
  for (const scene of scenesInOrder(nodes)) {
    const pov = scenes[scene.id]?.pov ?? "";
    if (pov !== "") seen.add(pov);
  }
  return [...seen];
}

export interface CardChoice {
  id: string;
  label: string;
}

/** The cards of a kind out of the trash, each by its stored name or "Bez nazwy", in Polish order. */
export function cardChoices(entities: RecordMap<Card>, kind: string): CardChoice[] {
  return Object.values(entities)
    .filter((c) => c.kind === kind && c.deletedAt === null)
    .map((c) => ({ id: c.id, label: c.name !== "" ? c.name : "Bez nazwy" }))
    .sort((a, b) => comparePl(a.label, b.label));
}
