// Canon facts (rows of `canon_fact`) and the story's own chronology: where
// each scene stands in the world's time, and whether a fact holds at a given
// scene. Each operation writes the project first and changes the state after
// the write succeeded.
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import { UNREADABLE_KEPT } from "./cards";
import { newId, now } from "./ids";
import { projectToken } from "./project_token";
import type { CanonFact, RecordMap, ScenePlan } from "./records";
import { displayTitle, scenesInOrder, type NodeMap } from "./tree_rules";

export { loadCanon } from "./load_project";

export const FACT_MISSING = "Nie znaleziono faktu.";

export type FactStatus = "proposed" | "confirmed" | "rejected";
export type FactOrigin = "author" | "ai";

export interface FactKind {
  key: string;
  label: string;
  /** What the kind covers, shown beside the choice; empty for "Inne". */
  hint: string;
}

export const FACT_KINDS: readonly FactKind[] = Object.freeze([
  { key: "stan", label: "Stan postaci", hint: "np. ginie, zostaje ranna, traci pamięć" },
  { key: "wiedza", label: "Wiedza", hint: "kto czego się dowiaduje (i od kiedy to wie)" },
  { key: "miejsce", label: "Miejsce pobytu", hint: "gdzie ktoś przebywa" },
  { key: "przedmiot", label: "Przedmiot", hint: "kto go ma, czy istnieje" },
  { key: "zasada", label: "Zasada świata", hint: "reguły magii, technologii, społeczeństwa" },
  { key: "relacja", label: "Relacja", hint: "kto z kim i jak" },
  { key: "inne", label: "Inne", hint: "" },
]);

export function isFactKind(key: string): boolean {
  return FACT_KINDS.some((k) => k.key === key);
}

/** The kind's label; a kind the program does not know is shown as stored. */
export function factKindLabel(key: string): string {
  return FACT_KINDS.find((k) => k.key === key)?.label ?? key;
}

/** The editable part of a fact. */
export type FactFields = Pick<CanonFact, "text" | "kind" | "subjects" | "sourceScene" | "validFrom" | "validTo" | "status" | "origin" | "note">;
export type FactChanges = Partial<FactFields>;

/** Column of each editable field, in the order the row is written. */
const COLUMNS: readonly (readonly [keyof FactFields, string])[] = [
  ["text", "text"],
  ["kind", "kind"],
  ["subjects", "subjects"],
  ["sourceScene", "source_scene"],
  ["validFrom", "valid_from"],
  ["validTo", "valid_to"],
  ["status", "status"],
  ["origin", "origin"],
  ["note", "note"],
];

function columnValue(fields: FactFields, key: keyof FactFields): string | null {
  return key === "subjects" ? JSON.stringify(fields.subjects) : fields[key];
}

function definedOnly<T extends object>(fields: T): Partial<T> {
  return Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined)) as Partial<T>;
}

/**
 * Adds a fact and returns its id. Fields left out take the column defaults:
 * an author's confirmed fact of kind `inne`, open on both sides.
 */
export async function createFact(fields: Pick<FactFields, "text"> & FactChanges): Promise<string> {
  const [id] = await createFacts([fields]);
  return id!;
}

/**
 * Adds several facts in one write and returns their ids. Each fact is a
 * millisecond younger than the one before, so they keep the given order
 * after the project is read again. Fields left out take the column defaults
 * as in `createFact`.
 */
export async function createFacts(list: ReadonlyArray<Pick<FactFields, "text"> & FactChanges>): Promise<string[]> {
  if (list.length === 0) return [];
  const time = now();
  const facts: CanonFact[] = list.map((fields, i) => ({
    id: newId(time + i),
    kind: "inne",
    subjects: [],
    sourceScene: null,
    validFrom: null,
    validTo: null,
    status: "confirmed",
    origin: "author",
    note: "",
    ...definedOnly(fields),
    text: fields.text,
    createdAt: time + i,
  }));
  const token = projectToken();
  await host.exec(
    facts.map((fact) => ({
      sql: `INSERT INTO canon_fact (id, ${COLUMNS.map(([, c]) => c).join(", ")}, created_at) VALUES (?, ${COLUMNS.map(() => "?").join(", ")}, ?)`,
      params: [fact.id, ...COLUMNS.map(([k]) => columnValue(fact, k)), fact.createdAt],
    })),
  );
  if (projectToken() === token) {
    setState((s) => {
      const canon = { ...s.canon };
      for (const fact of facts) canon[fact.id] = fact;
      return { canon };
    });
  }
  return facts.map((f) => f.id);
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

/**
 * Merges the changes into the fact and writes the fields they name, so two
 * changes made one right after the other both stay. Subjects the program
 * could not read stay in the file as they are: the column is left alone while
 * they are not changed, and changing them is refused.
 */
export async function updateFact(id: string, changes: FactChanges): Promise<void> {
  const fact = getState().canon[id];
  if (!fact) throw new Error(FACT_MISSING);
  const keepSubjects = fact.unparsed?.subjects !== undefined;
  if (keepSubjects && changes.subjects !== undefined && !sameList(changes.subjects, fact.subjects)) {
    throw new Error(UNREADABLE_KEPT);
  }
  const next: CanonFact = { ...fact, ...changes };
  const columns = COLUMNS.filter(([k]) => changes[k] !== undefined && !(keepSubjects && k === "subjects"));
  if (columns.length === 0) return;
  const token = projectToken();
  await host.exec([
    {
      sql: `UPDATE canon_fact SET ${columns.map(([, c]) => `${c} = ?`).join(", ")} WHERE id = ?`,
      params: [...columns.map(([k]) => columnValue(next, k)), id],
    },
  ]);
  if (projectToken() !== token) return;
  const written = Object.fromEntries(columns.map(([k]) => [k, next[k]]));
  setState((s) => {
    const current = s.canon[id];
    return current ? { canon: { ...s.canon, [id]: { ...current, ...written } } } : {};
  });
}

/** Confirms (`confirmed`), rejects (`rejected`) or restores (`proposed`) a fact. */
export function setFactStatus(id: string, status: FactStatus): Promise<void> {
  return updateFact(id, { status });
}

export async function deleteFact(id: string): Promise<void> {
  const token = projectToken();
  await host.exec([{ sql: "DELETE FROM canon_fact WHERE id = ?", params: [id] }]);
  if (projectToken() !== token) return;
  setState((s) => {
    if (!Object.hasOwn(s.canon, id)) return {};
    const canon = { ...s.canon };
    delete canon[id];
    return { canon };
  });
}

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

/** Validity at position p (undefined: the scene has none) of a fact starting at `from` and ending at `to` (NaN: open). */
function validityAt(p: number | undefined, from: number, to: number): FactValidity {
  if (p === undefined) return "obowiazuje";
  if (p < from) return "jeszcze-nie";
  if (p >= to) return "juz-nie";
  return "obowiazuje";
}

/** The position of a start or end scene; NaN, which no comparison passes, when there is none. */
function boundAt(sceneId: string | null, positions: ReadonlyMap<string, number>): number {
  return sceneId === null ? NaN : (positions.get(sceneId) ?? NaN);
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
  return validityAt(positions.get(sceneId), boundAt(fact.validFrom, positions), boundAt(fact.validTo, positions));
}

/**
 * Facts with their start and end positions looked up once, for checking the
 * same facts at many scenes: each check is then a comparison.
 */
export interface FactSpans {
  readonly from: Float64Array;
  readonly to: Float64Array;
}

export function factSpans(
  facts: readonly Pick<CanonFact, "validFrom" | "validTo">[],
  positions: ReadonlyMap<string, number>,
): FactSpans {
  const from = new Float64Array(facts.length);
  const to = new Float64Array(facts.length);
  facts.forEach((fact, i) => {
    from[i] = boundAt(fact.validFrom, positions);
    to[i] = boundAt(fact.validTo, positions);
  });
  return { from, to };
}

/** The validity at a scene of each fact the spans were made of, in their order; the same as `factValidity` of each. */
export function validitiesAt(spans: FactSpans, sceneId: string, positions: ReadonlyMap<string, number>): FactValidity[] {
  const p = positions.get(sceneId);
  const { from, to } = spans;
  const out = new Array<FactValidity>(from.length);
  for (let i = 0; i < from.length; i++) out[i] = validityAt(p, from[i]!, to[i]!);
  return out;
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

export interface SceneChoice {
  id: string;
  label: string;
}

/** "#{number} {title}" for a scene of the book, "#? {title}" for one in the trash, null for one that is gone. */
export function sceneReference(id: string, nodes: NodeMap, numbers: ReadonlyMap<string, number>): string | null {
  const node = Object.hasOwn(nodes, id) ? nodes[id] : undefined;
  if (!node || node.kind !== "scene") return null;
  return `#${numbers.get(id) ?? "?"} ${displayTitle(node, nodes)}`;
}

/**
 * The scenes a fact may start or end at: the book's scenes in reading order,
 * after the scenes of `current` that are in the trash but still exist, so
 * that editing a fact offers, and keeps, the start or end it already has.
 */
export function factSceneChoices(nodes: NodeMap, current: readonly (string | null)[] = []): SceneChoice[] {
  const order = scenesInOrder(nodes);
  const numbers = new Map(order.map((scene, i) => [scene.id, i + 1]));
  const choices: SceneChoice[] = [];
  for (const id of new Set(current)) {
    if (id === null || numbers.has(id)) continue;
    const label = sceneReference(id, nodes, numbers);
    if (label !== null) choices.push({ id, label });
  }
  for (const scene of order) choices.push({ id: scene.id, label: sceneReference(scene.id, nodes, numbers)! });
  return choices;
}
