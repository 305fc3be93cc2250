// Small application states built in a test: a few nodes, plans, cards,
// links, facts and beats written compactly, for the pure functions that read
// the novel from the state.
import { initialState, type AppState } from "../data/app_state";
import { emptyScenePlan } from "../data/tree_ops";
import type { CanonFact, Card, Link, NodeKind, PlotBeat, PlotStructure, ScenePlan, TreeNode } from "../data/records";

export const byId = <T extends { id: string }>(list: readonly T[]): Record<string, T> =>
  Object.fromEntries(list.map((x) => [x.id, x]));

export function node(id: string, kind: NodeKind, parentId: string | null, sortKey: string, extra: Partial<TreeNode> = {}): TreeNode {
  return { id, kind, parentId, sortKey, title: id, summary: "", deletedAt: null, ...extra };
}

export function plan(nodeId: string, extra: Partial<ScenePlan> = {}): ScenePlan {
  return { ...emptyScenePlan(nodeId), ...extra };
}

export function card(id: string, kind: string, name: string, values: Record<string, string> = {}, extra: Partial<Card> = {}): Card {
  return {
    id,
    kind,
    name,
    values,
    extra: [],
    templateId: null,
    tags: [],
    folder: "",
    sortKey: "a0",
    deletedAt: null,
    ...extra,
  };
}

export function link(id: string, fromId: string, toId: string, type: string, label = ""): Link {
  return { id, fromId, toId, type, label };
}

export function fact(id: string, text: string, extra: Partial<CanonFact> = {}): CanonFact {
  return {
    id,
    text,
    kind: "inne",
    subjects: [],
    sourceScene: null,
    validFrom: null,
    validTo: null,
    status: "confirmed",
    origin: "author",
    note: "",
    createdAt: 0,
    ...extra,
  };
}

export function structure(id: string, name: string): PlotStructure {
  return { id, name, template: "", createdAt: 0 };
}

export function beat(id: string, structureId: string, title: string, sortKey: string, position: number | null = null): PlotBeat {
  return { id, structureId, title, description: "", sortKey, position };
}

/** A state with no project open and the given parts of the novel. */
export function storyState(parts: {
  nodes?: TreeNode[];
  scenes?: ScenePlan[];
  stats?: Record<string, { words: number; chars: number }>;
  entities?: Card[];
  links?: Link[];
  canon?: CanonFact[];
  structures?: PlotStructure[];
  beats?: PlotBeat[];
}): AppState {
  return {
    ...initialState(),
    nodes: byId(parts.nodes ?? []),
    scenes: Object.fromEntries((parts.scenes ?? []).map((s) => [s.nodeId, s])),
    stats: parts.stats ?? {},
    entities: byId(parts.entities ?? []),
    links: byId(parts.links ?? []),
    canon: byId(parts.canon ?? []),
    structures: byId(parts.structures ?? []),
    beats: byId(parts.beats ?? []),
  };
}
