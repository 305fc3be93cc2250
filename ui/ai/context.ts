// The pieces of the novel the assistant is given: never the whole book, only
// a scene or a fragment, its plan, short notes on what it links to, its
// neighbours, and for the whole-novel checks the canon and one summary per
// scene. Each block is a text built on demand from a state snapshot (the
// current state unless one is passed) and, where it needs scene texts or
// summaries, from the project file.
import { getState, type AppState } from "../data/app_state";
import { chronoPositions, chronoRanks, factValidity, VALIDITY_WORDING } from "../data/canon";
import { beatsOf } from "../data/plot";
import type { Card, CanonFact, Link, RecordMap, TreeNode } from "../data/records";
import { statusLabel } from "../data/scene_status";
import { loadSceneDoc } from "../data/scene_text";
import { childrenOf, displayTitle, scenesInOrder, type NodeMap } from "../data/tree_rules";
import { cardDisplayName } from "../doc/card_names";
import { plainText } from "../doc/doc_text";
import { BrokenDocError } from "../doc/stored_doc";
import { cutTo, firstChars, lastChars } from "../doc/text_cut";
import { host } from "../host/api";
import type { AiMessage, TextBlock } from "./ai_call";
import { PREVIOUS_SCENE_END_CHARS } from "./feature_calls";
import { delimited } from "./prompts";

// ---------------------------------------------------------------------------
// Reading order, scene numbers, chronology ranks and links, derived once per
// state map: the state replaces a map whenever it changes, so what is derived
// from one map object stays valid as long as that object is current.

interface ReadingOrder {
  scenes: TreeNode[];
  /** 1-based scene numbers. */
  numbers: Map<string, number>;
  /** Chronology ranks, per plan map. */
  ranks: WeakMap<object, Map<string, number>>;
  positions: WeakMap<object, Map<string, number>>;
}

const orders = new WeakMap<NodeMap, ReadingOrder>();

function readingOrder(nodes: NodeMap): ReadingOrder {
  let order = orders.get(nodes);
  if (!order) {
    const scenes = scenesInOrder(nodes);
    order = { scenes, numbers: new Map(scenes.map((s, i) => [s.id, i + 1])), ranks: new WeakMap(), positions: new WeakMap() };
    orders.set(nodes, order);
  }
  return order;
}

function positionsOf(state: AppState): Map<string, number> {
  const order = readingOrder(state.nodes);
  let positions = order.positions.get(state.scenes);
  if (!positions) {
    positions = chronoPositions(state.nodes, state.scenes, order.scenes);
    order.positions.set(state.scenes, positions);
  }
  return positions;
}

function ranksOf(state: AppState): Map<string, number> {
  const order = readingOrder(state.nodes);
  let ranks = order.ranks.get(state.scenes);
  if (!ranks) {
    ranks = chronoRanks(order.scenes, positionsOf(state));
    order.ranks.set(state.scenes, ranks);
  }
  return ranks;
}

type LinkIndex = Map<string, Link[]>;

// Links by the id they start from, and by the id they point to, in the state's order.
const fromIndexes = new WeakMap<RecordMap<Link>, LinkIndex>();
const toIndexes = new WeakMap<RecordMap<Link>, LinkIndex>();

function linkIndex(links: RecordMap<Link>, side: "fromId" | "toId"): LinkIndex {
  const indexes = side === "fromId" ? fromIndexes : toIndexes;
  let index = indexes.get(links);
  if (!index) {
    index = new Map();
    for (const link of Object.values(links)) push(index, link[side], link);
    indexes.set(links, index);
  }
  return index;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

const NO_LINKS: readonly Link[] = Object.freeze([]);

function linksFrom(state: AppState, id: string): readonly Link[] {
  return linkIndex(state.links, "fromId").get(id) ?? NO_LINKS;
}

function linksTo(state: AppState, id: string): readonly Link[] {
  return linkIndex(state.links, "toId").get(id) ?? NO_LINKS;
}

/** The scene numbers of the book's scenes: their 1-based places in reading order. */
export function sceneNumbers(state: AppState = getState()): ReadonlyMap<string, number> {
  return readingOrder(state.nodes).numbers;
}

// ---------------------------------------------------------------------------
// Small helpers.

const blank = (text: string | null | undefined): boolean => !text || text.trim() === "";

function liveCard(state: AppState, id: string): Card | undefined {
  const card = Object.hasOwn(state.entities, id) ? state.entities[id] : undefined;
  return card && card.deletedAt === null ? card : undefined;
}

function sceneNode(state: AppState, id: string): TreeNode | undefined {
  const node = Object.hasOwn(state.nodes, id) ? state.nodes[id] : undefined;
  return node?.kind === "scene" ? node : undefined;
}

function parentTitle(state: AppState, node: TreeNode): string | null {
  const parent = node.parentId === null ? undefined : state.nodes[node.parentId];
  return parent ? displayTitle(parent, state.nodes) : null;
}

/** The scenes right before and after a scene in reading order (none for a scene outside it). */
function neighbours(state: AppState, sceneId: string): { before?: TreeNode; after?: TreeNode } {
  const order = readingOrder(state.nodes);
  const n = order.numbers.get(sceneId);
  if (n === undefined) return {};
  return { before: order.scenes[n - 2], after: order.scenes[n] };
}

// ---------------------------------------------------------------------------
// Scene plain text.

/**
 * The text of the scene's current version as the assistant reads it; empty
 * when the scene has no text yet. A stored text that cannot be read fails
 * with its message, which the feature shows.
 */
export async function scenePlainText(sceneId: string, state: AppState = getState()): Promise<string> {
  let doc;
  try {
    doc = await loadSceneDoc(sceneId);
  } catch (error) {
    if (error instanceof BrokenDocError) throw new Error(error.message);
    throw error;
  }
  return doc ? plainText(doc, state.entities) : "";
}

// ---------------------------------------------------------------------------
// Scene background.

function cardDetails(card: Card): string[] {
  const v = card.values;
  const details: string[] = [];
  if (card.kind === "postac") {
    if (!blank(v.rola)) details.push(v.rola!);
    if (!blank(v.status)) details.push(`status: ${v.status}`);
    if (!blank(v.wyglad)) details.push(`wygląd: ${cutTo(v.wyglad!, 160)}`);
    if (!blank(v.charakter)) details.push(`charakter: ${cutTo(v.charakter!, 160)}`);
  } else {
    if (!blank(v.typ)) details.push(v.typ!);
    if (!blank(v.opis)) details.push(cutTo(v.opis!, 200));
  }
  return details;
}

const LINKED_LABELS: Readonly<Record<string, string>> = { "scena-postac": "Postać", "scena-miejsce": "Miejsce" };

/**
 * What the assistant knows about a scene besides its text: title and chapter,
 * plan fields, status, the characters, places and threads linked to it, and
 * the scenes before and after it. Empty for an unknown scene.
 */
export function sceneBackground(sceneId: string, state: AppState = getState()): string {
  const scene = sceneNode(state, sceneId);
  if (!scene) return "";
  const plan = state.scenes[sceneId];
  const out: string[] = [];

  const parent = parentTitle(state, scene);
  out.push(`Scena: „${displayTitle(scene, state.nodes)}”` + (parent === null ? "" : ` (${parent})`));
  const planned = cutTo(scene.summary, 600);
  if (planned) out.push(`Planowane wydarzenia: ${planned}`);
  if (plan) {
    const goal = cutTo(plan.goal, 300);
    if (goal) out.push(`Cel sceny: ${goal}`);
    const conflict = cutTo(plan.conflict, 300);
    if (conflict) out.push(`Konflikt: ${conflict}`);
    if (!blank(plan.timeLabel)) out.push(`Czas wydarzeń: ${plan.timeLabel}`);
    const status = statusLabel(plan.status);
    if (status) out.push(`Status: ${status}`);
  }

  const links = linksFrom(state, sceneId);
  for (const link of links) {
    const label = Object.hasOwn(LINKED_LABELS, link.type) ? LINKED_LABELS[link.type] : undefined;
    if (!label) continue;
    const card = liveCard(state, link.toId);
    if (!card) continue;
    const details = cardDetails(card);
    out.push(`${label}: ${cardDisplayName(card)}` + (details.length > 0 ? ` — ${details.join("; ")}` : ""));
  }
  for (const link of links) {
    if (link.type !== "scena-watek") continue;
    const thread = liveCard(state, link.toId);
    if (!thread || thread.kind !== "watek") continue;
    const { typ, pytanie } = thread.values;
    out.push(
      `Wątek: ${cardDisplayName(thread)}` +
        (blank(typ) ? "" : ` (${typ})`) +
        (blank(link.label) ? "" : `, w tej scenie: ${link.label}`) +
        (blank(pytanie) ? "" : ` — ${cutTo(pytanie!, 200)}`),
    );
  }

  const { before, after } = neighbours(state, sceneId);
  const neighbourLine = (word: string, node: TreeNode) => {
    const planText = cutTo(node.summary, 200);
    return `${word}: „${displayTitle(node, state.nodes)}”` + (planText ? ` — ${planText}` : "");
  };
  if (before) out.push(neighbourLine("Poprzednia scena", before));
  if (after) out.push(neighbourLine("Następna scena", after));
  return out.join("\n");
}

// ---------------------------------------------------------------------------
// Fragment surroundings.

export interface Surroundings {
  before: string;
  after: string;
}

/**
 * Up to `width` characters on each side of the first exact occurrence of a
 * quote in a text; both empty when the quote is not there.
 */
export function fragmentSurroundings(text: string, quote: string, width: number): Surroundings {
  const at = quote === "" ? -1 : text.indexOf(quote);
  if (at < 0) return { before: "", after: "" };
  return { before: lastChars(text.slice(0, at), width), after: firstChars(text.slice(at + quote.length), width) };
}

// ---------------------------------------------------------------------------
// Draft context.

const CHARACTER_FIELDS: ReadonlyArray<[field: string, label: string]> = [
  ["charakter", "charakter"],
  ["motywacje", "motywacje"],
  ["wyglad", "wygląd"],
  ["pseudonimy", "przydomki"],
];

/**
 * What a draft of a scene is written from: the background, notes on the
 * characters in it, the end of the previous scene for continuity, and the
 * author's style when there is one.
 */
export async function draftContext(sceneId: string, styleBlock = "", state: AppState = getState()): Promise<string> {
  const parts: string[] = [];
  const background = sceneBackground(sceneId, state);
  if (background) parts.push(background);

  for (const link of linksFrom(state, sceneId)) {
    if (link.type !== "scena-postac") continue;
    const card = liveCard(state, link.toId);
    if (!card) continue;
    const fields = CHARACTER_FIELDS.filter(([field]) => !blank(card.values[field])).map(
      ([field, label]) => `${label}: ${firstChars(card.values[field]!, 300)}`,
    );
    if (fields.length > 0) parts.push(`O postaci ${card.name}: ${fields.join("; ")}`);
  }

  const { before } = neighbours(state, sceneId);
  if (before) {
    const previous = await scenePlainText(before.id, state);
    if (!blank(previous)) parts.push(`Koniec poprzedniej sceny (dla ciągłości):\n…${lastChars(previous, PREVIOUS_SCENE_END_CHARS)}`);
  }

  if (styleBlock !== "") parts.push(styleBlock);
  return parts.join("\n\n");
}

// ---------------------------------------------------------------------------
// Canon.

/** One fact with its subjects and the scenes it holds from and until, by scene number. */
export function canonFactLine(
  fact: CanonFact,
  numbers: ReadonlyMap<string, number> = sceneNumbers(),
  entities: RecordMap<Card> = getState().entities,
): string {
  let line = `- ${fact.text}`;
  if (fact.subjects.length > 0) {
    const names = fact.subjects.map((id) => cardDisplayName(Object.hasOwn(entities, id) ? entities[id] : undefined));
    line += ` [dotyczy: ${names.join(", ")}]`;
  }
  const range: string[] = [];
  const from = fact.validFrom === null ? undefined : numbers.get(fact.validFrom);
  if (from !== undefined) range.push(`od sceny #${from}`);
  const to = fact.validTo === null ? undefined : numbers.get(fact.validTo);
  if (to !== undefined) range.push(`do sceny #${to}`);
  if (range.length > 0) line += ` (${range.join(" ")})`;
  return line;
}

function confirmedFacts(state: AppState): CanonFact[] {
  return Object.values(state.canon).filter((f) => f.status === "confirmed");
}

// ---------------------------------------------------------------------------
// Summaries and the novel overview.

/** The stored scene summaries by scene id, in one query. */
export async function loadSummaries(): Promise<Map<string, string>> {
  const rows = await host.query("SELECT scene_id, summary FROM scene_summary");
  const out = new Map<string, string>();
  for (const row of rows) {
    const summary = String(row.summary ?? "");
    if (summary !== "") out.set(String(row.scene_id), summary);
  }
  return out;
}

/**
 * The whole novel in brief: the confirmed canon, then every scene in reading
 * order with its chapter, time, its place in the world's chronology when that
 * differs from the book's order, and its summary (or plan).
 */
export function novelOverviewFrom(summaries: ReadonlyMap<string, string>, state: AppState = getState()): string {
  const out: string[] = [];
  const facts = confirmedFacts(state);
  const order = readingOrder(state.nodes);
  if (facts.length > 0) {
    out.push("KANON (fakty zatwierdzone przez autora):");
    for (const f of facts) out.push(canonFactLine(f, order.numbers, state.entities));
  } else {
    out.push("KANON: (pusty)");
  }
  out.push("STRESZCZENIA SCEN (numer = kolejność w książce):");
  const ranks = ranksOf(state);
  const parents = new Map<string | null, string | null>();
  order.scenes.forEach((scene, i) => {
    const n = i + 1;
    let parent = parents.get(scene.parentId);
    if (parent === undefined) {
      parent = parentTitle(state, scene);
      parents.set(scene.parentId, parent);
    }
    const time = state.scenes[scene.id]?.timeLabel ?? "";
    const rank = ranks.get(scene.id);
    const summary = summaries.get(scene.id);
    const about = summary !== undefined ? summary : !blank(scene.summary) ? scene.summary : "(brak streszczenia)";
    out.push(
      `#${n} „${displayTitle(scene, state.nodes)}”` +
        (parent === null ? "" : `, ${parent}`) +
        (blank(time) ? "" : ` (${time})`) +
        (rank !== undefined && rank !== n ? ` [w chronologii świata: ${rank}.]` : "") +
        `: ${about}`,
    );
  });
  return out.join("\n");
}

/** The novel overview with the summaries read from the project now. */
export async function novelOverview(state: AppState = getState()): Promise<string> {
  return novelOverviewFrom(await loadSummaries(), state);
}

// ---------------------------------------------------------------------------
// Scene facts.

/**
 * The confirmed facts about any card the scene links to, each with whether
 * it holds at this scene in the world's chronology. Empty when there are none.
 */
export function sceneFacts(sceneId: string, state: AppState = getState()): string {
  const linked = new Set(linksFrom(state, sceneId).map((l) => l.toId));
  if (linked.size === 0) return "";
  const facts = confirmedFacts(state).filter((f) => f.subjects.some((id) => linked.has(id)));
  if (facts.length === 0) return "";
  const positions = positionsOf(state);
  const lines = facts.map((f) => `- ${f.text} — ${VALIDITY_WORDING[factValidity(f, sceneId, positions)]}`);
  return `Fakty o postaciach i miejscach tej sceny (w jej momencie czasu):\n${lines.join("\n")}`;
}

// ---------------------------------------------------------------------------
// Consistency message.

/**
 * The one user message of a consistency check: the overview as a block the
 * service may cache (every check of an audit sends the same one), then the
 * checked scene with its background, facts and text.
 */
export function consistencyMessage(
  overview: string,
  sceneId: string,
  plain: string,
  state: AppState = getState(),
): AiMessage & { content: TextBlock[] } {
  const n = sceneNumbers(state).get(sceneId);
  const scene =
    `SPRAWDZANA SCENA #${n ?? "?"}\n` +
    `${sceneBackground(sceneId, state)}\n` +
    `${sceneFacts(sceneId, state)}\n\n` +
    `Tekst sceny:\n${delimited(plain)}`;
  return {
    role: "user",
    content: [
      { type: "text", text: overview, cache_control: { type: "ephemeral" } },
      { type: "text", text: scene },
    ],
  };
}

// ---------------------------------------------------------------------------
// Plan outline.

/**
 * The plan of the whole novel for the structure analysis: the tree with plan
 * texts, lengths, statuses and summaries, then the threads with their scenes,
 * then every plot structure with the scenes assigned to each beat.
 */
export function planOutlineFrom(summaries: ReadonlyMap<string, string>, state: AppState = getState()): string {
  const { nodes } = state;
  const out: string[] = ["PLAN POWIEŚCI:"];
  const titleOf = (id: string) => {
    const node = Object.hasOwn(nodes, id) ? nodes[id] : undefined;
    return node ? displayTitle(node, nodes) : "?";
  };

  const walk = (parentId: string | null, depth: number) => {
    for (const node of childrenOf(nodes, parentId)) {
      const indent = "  ".repeat(depth);
      const planText = blank(node.summary) ? "" : node.summary;
      if (node.kind === "scene") {
        const words = state.stats[node.id]?.words ?? 0;
        const plan = state.scenes[node.id];
        const status = plan ? statusLabel(plan.status) : "";
        const summary = summaries.get(node.id);
        out.push(
          `${indent}- Scena „${displayTitle(node, nodes)}” (${Math.round(words)} słów, ${status})` +
            (planText ? `: ${planText}` : "") +
            (summary !== undefined ? ` | Streszczenie: ${summary}` : ""),
        );
      } else {
        out.push(`${indent}${displayTitle(node, nodes)}` + (planText ? ` — ${planText}` : ""));
        walk(node.id, depth + 1);
      }
    }
  };
  walk(null, 0);

  const threads = Object.values(state.entities).filter((c) => c.kind === "watek" && c.deletedAt === null);
  if (threads.length > 0) {
    out.push("", "WĄTKI:");
    for (const thread of threads) {
      const v = thread.values;
      const scenes = linksTo(state, thread.id)
        .filter((l) => l.type === "scena-watek")
        .map((l) => titleOf(l.fromId) + (blank(l.label) ? "" : ` [${l.label}]`));
      out.push(
        `- ${cardDisplayName(thread)} (${v.typ ?? ""}, ${v.status ?? ""}): ${v.pytanie ?? ""} — sceny: ` +
          (scenes.length > 0 ? scenes.join(", ") : "brak"),
      );
    }
  }

  const structures = Object.values(state.structures).sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : 1));
  for (const structure of structures) {
    out.push("", `SCHEMAT „${structure.name}”:`);
    for (const beat of beatsOf(structure.id, state.beats)) {
      const scenes = linksTo(state, beat.id)
        .filter((l) => l.type === "scena-punkt")
        .map((l) => titleOf(l.fromId));
      out.push(
        `- ${beat.title}` +
          (beat.position === null ? "" : ` (zwykle ~${Math.round(beat.position * 100)}%)`) +
          `: ${scenes.length > 0 ? scenes.join(", ") : "brak przypisanych scen"}`,
      );
    }
  }
  return out.join("\n");
}

/** The plan outline with the summaries read from the project now. */
export async function planOutline(state: AppState = getState()): Promise<string> {
  return planOutlineFrom(await loadSummaries(), state);
}

// ---------------------------------------------------------------------------
// Chat context.

/** What a scene conversation shows the assistant besides the background. */
export type ChatScope = "zaznaczenie" | "scena" | "plan";

/**
 * The first message of a scene conversation: the background and, by scope,
 * the selected fragment or the scene's text. `selection` is the fragment's
 * text for the scope "zaznaczenie".
 */
export async function chatContext(
  sceneId: string,
  scope: ChatScope,
  selection = "",
  state: AppState = getState(),
): Promise<string> {
  let context = `Kontekst:\n${sceneBackground(sceneId, state)}`;
  if (scope === "plan") return context;
  const text = scope === "zaznaczenie" ? selection : await scenePlainText(sceneId, state);
  if (!blank(text)) {
    const label = scope === "zaznaczenie" ? "Zaznaczony fragment" : "Tekst sceny";
    context += `\n\n${label}:\n${delimited(text)}`;
  }
  return context;
}
