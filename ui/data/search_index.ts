// The project search's own copy of the long texts: every scene's and every
// card's plain text, folded once, held in memory while the project is open.
// It is read after opening in small idle steps, and kept current by the
// writers of those texts (`notePlainTextChanged`) and by card renames, which
// change what a mention reads as. Titles, plans, fields, tags, the trash and
// the order are taken from the application state when the documents are made.
import { host, type Row } from "../host/api";
import { cardDisplayName } from "../doc/card_names";
import type { DocJSON } from "../doc/doc";
import { plainText } from "../doc/doc_text";
import { appStore, getState, type AppState } from "./app_state";
import { shownFields } from "./card_fields";
import { isCardKind, kindSingular } from "./card_kinds";
import { nextSlice } from "./idle_steps";
import { onPlainTextChanged } from "./plain_text_changes";
import type { Card, CardKind, RecordMap, ScenePlan, TreeNode } from "./records";
import { foldQuery, foldText, type FoldedText } from "./search_fold";
import type { SearchDocument, SearchGroup, SearchPart } from "./search_match";
import { displayTitle, scenesInOrder } from "./tree_rules";

interface StoredText {
  text: string;
  folded: FoldedText;
  /** The cards the stored document mentions, whose names its text shows. */
  mentions: readonly string[];
}

interface Source {
  texts: Map<string, StoredText>;
  /** Pages of rows in rowid order: id and plain text. */
  page: string;
  /** Pages of the documents that hold a mention, in rowid order. */
  mentionPage: string;
  /** Id, plain text and (when it holds a mention) the document of some rows. */
  byIds: (marks: string) => string;
}

const PAGE_ROWS = 96;
const DOCS_PER_READ = 32;
const IDS_PER_READ = 400;

const sceneTexts = new Map<string, StoredText>();
const cardTexts = new Map<string, StoredText>();

const SOURCES: readonly Source[] = [
  {
    texts: sceneTexts,
    page: `SELECT rowid AS r, scene_id AS id, plain AS text FROM scene_text WHERE rowid > ? ORDER BY rowid LIMIT ${PAGE_ROWS}`,
    mentionPage:
      `SELECT rowid AS r, scene_id AS id, doc FROM scene_text WHERE rowid > ? AND instr(doc, '"mention"') > 0 ` +
      `ORDER BY rowid LIMIT ${DOCS_PER_READ}`,
    byIds: (marks) =>
      `SELECT scene_id AS id, plain AS text, CASE WHEN instr(doc, '"mention"') > 0 THEN doc END AS doc FROM scene_text WHERE scene_id IN (${marks})`,
  },
  {
    texts: cardTexts,
    page: `SELECT rowid AS r, id, body_plain AS text FROM entity WHERE rowid > ? ORDER BY rowid LIMIT ${PAGE_ROWS}`,
    mentionPage:
      `SELECT rowid AS r, id, body AS doc FROM entity WHERE rowid > ? AND instr(body, '"mention"') > 0 ` +
      `ORDER BY rowid LIMIT ${DOCS_PER_READ}`,
    byIds: (marks) =>
      `SELECT id, body_plain AS text, CASE WHEN instr(body, '"mention"') > 0 THEN body END AS doc FROM entity WHERE id IN (${marks})`,
  },
];

/** Which texts show each card's name through a mention. */
const mentionedBy = new Map<string, Set<string>>();

let projectPath: string | null = null;
/** Changes whenever the index is dropped, so that work begun for an earlier project leaves no trace. */
let generation = 0;
let built: Promise<void> | null = null;
let complete = false;
/** Someone waits for the index: its steps no longer wait for idle time. */
let urgent = false;
const dirty = new Set<string>();
let refreshing: Promise<void> | null = null;
/** Changes with every text taken in, so that the documents are made again. */
let textVersion = 0;

export interface SearchIndexFigures {
  texts: number;
  chars: number;
  foldedChars: number;
  mapEntries: number;
  /** At most this many bytes: two per character of either text, four per map entry. */
  bytes: number;
  /** Reading the plain texts, then the documents with mentions. */
  textsMs: number;
  mentionsMs: number;
  /** Documents with mentions read, and those whose text was made again with current names. */
  mentionDocs: number;
  remade: number;
  longestStepMs: number;
  waitedMs: number;
  workedMs: number;
  textsWaitedMs: number;
  textsWorkedMs: number;
}

let textsMs = 0;
let mentionsMs = 0;
let mentionDocs = 0;
let remade = 0;
let longestStepMs = 0;
/** Of the reading: time spent waiting for the host, and time spent taking texts in. */
let waitedMs = 0;
let workedMs = 0;
let textsWaitedMs = 0;
let textsWorkedMs = 0;

interface MentionSeen {
  id: string;
  label: string;
}

function mentionsIn(doc: unknown, out: MentionSeen[]): void {
  if (!doc || typeof doc !== "object") return;
  const node = doc as { type?: unknown; attrs?: { id?: unknown; label?: unknown }; content?: unknown };
  if (node.type === "mention" && typeof node.attrs?.id === "string") {
    out.push({ id: node.attrs.id, label: typeof node.attrs.label === "string" ? node.attrs.label : "" });
  }
  if (Array.isArray(node.content)) for (const child of node.content) mentionsIn(child, out);
}

function setMentions(id: string, previous: readonly string[], next: readonly string[]): void {
  for (const card of previous) mentionedBy.get(card)?.delete(id);
  for (const card of next) {
    let set = mentionedBy.get(card);
    if (!set) mentionedBy.set(card, (set = new Set()));
    set.add(id);
  }
}

function store(texts: Map<string, StoredText>, id: string, text: string, mentions: readonly string[]): void {
  const previous = texts.get(id);
  setMentions(id, previous?.mentions ?? [], mentions);
  const folded = previous?.text === text ? previous.folded : foldText(text);
  texts.set(id, { text, folded, mentions });
  textVersion++;
}

const textOf = (row: Row): string => (typeof row.text === "string" ? row.text : String(row.text ?? ""));

/**
 * Takes a stored document's mentions into account. The text stored beside it
 * shows each card's name as it was at the save; it is made again from the
 * document when a card mentioned has since been renamed (its name is no
 * longer the one the mention was made with, or the text lacks it), or always
 * when `remake` is set. A document that cannot be read keeps the stored text.
 */
function takeDoc(texts: Map<string, StoredText>, id: string, raw: unknown, entities: AppState["entities"], remake: boolean): void {
  const stored = texts.get(id);
  if (!stored || typeof raw !== "string") return;
  let doc: DocJSON;
  try {
    doc = JSON.parse(raw) as DocJSON;
  } catch {
    return;
  }
  const seen: MentionSeen[] = [];
  mentionsIn(doc, seen);
  const cards = [...new Set(seen.map((m) => m.id))];
  const current = (m: MentionSeen) => {
    const card = entities[m.id];
    return card !== undefined && cardDisplayName(card) === m.label && stored.text.includes(m.label);
  };
  let text = stored.text;
  if (seen.length > 0 && (remake || !seen.every(current))) {
    try {
      text = plainText(doc, entities);
      remade++;
    } catch {
      // Not a document the editor can read: its stored text stands.
    }
  }
  store(texts, id, text, cards);
}

/** Runs work over the items in steps that keep to the idle time; false when the index was dropped meanwhile. */
async function inSteps<T>(items: readonly T[], gen: number, work: (item: T) => void): Promise<boolean> {
  let i = 0;
  while (i < items.length) {
    const slice = await nextSlice(urgent);
    if (gen !== generation) return false;
    const stepStart = performance.now();
    do work(items[i++]!);
    while (i < items.length && slice.timeLeft() > 0);
    const step = performance.now() - stepStart;
    workedMs += step;
    longestStepMs = Math.max(longestStepMs, step);
  }
  return true;
}

/** A read asked for ahead; if it is never waited for (the index was dropped), its failure is not reported either. */
function prefetch(sql: string, params: (string | number)[]): Promise<Row[]> {
  const rows = host.query(sql, params);
  rows.catch(() => undefined);
  return rows;
}

// First every plain text as stored, page by page; then the documents that
// mention cards, whose texts may show a name since changed.
async function readAll(gen: number): Promise<void> {
  const started = performance.now();
  const pages = async (key: "page" | "mentionPage", size: number, take: (source: Source, row: Row) => void): Promise<boolean> => {
    for (const source of SOURCES) {
      // The next page is asked for before this one is taken in, so the host reads while the page is folded.
      let next = prefetch(source[key], [-Number.MAX_SAFE_INTEGER]);
      for (;;) {
        const asked = performance.now();
        const rows = await next;
        waitedMs += performance.now() - asked;
        if (gen !== generation) return false;
        const more = rows.length === size;
        if (more) next = prefetch(source[key], [Number(rows[rows.length - 1]!.r)]);
        if (!(await inSteps(rows, gen, (row) => take(source, row)))) return false;
        if (!more) break;
      }
    }
    return true;
  };
  const plain = await pages("page", PAGE_ROWS, (source, row) => {
    const id = String(row.id);
    store(source.texts, id, textOf(row), source.texts.get(id)?.mentions ?? []);
  });
  if (!plain) return;
  textsMs = performance.now() - started;
  textsWaitedMs = waitedMs;
  textsWorkedMs = workedMs;
  const mentions = await pages("mentionPage", DOCS_PER_READ, (source, row) => {
    mentionDocs++;
    takeDoc(source.texts, String(row.id), row.doc, getState().entities, false);
  });
  if (!mentions) return;
  mentionsMs = performance.now() - started - textsMs;
  noteBuildTiming(started);
}

export const SEARCH_INDEX_TIMING = "kalamo:search-index";

/** The finished read as one performance measure with the index's figures (the benchmarks read it in the web view). */
function noteBuildTiming(started: number): void {
  try {
    performance.clearMeasures(SEARCH_INDEX_TIMING);
    performance.measure(SEARCH_INDEX_TIMING, { start: started, end: performance.now(), detail: searchIndexFigures() });
  } catch {
    // A run-time without user timing measures nothing.
  }
}

/** Reads the texts of these scenes and cards again; one that is gone leaves the index. */
async function readAgain(ids: readonly string[], gen: number): Promise<void> {
  for (let k = 0; k < ids.length; k += IDS_PER_READ) {
    const chunk = ids.slice(k, k + IDS_PER_READ);
    const marks = chunk.map(() => "?").join(", ");
    const found = new Set<string>();
    for (const source of SOURCES) {
      const rows = await host.query(source.byIds(marks), chunk);
      if (gen !== generation) return;
      const entities = getState().entities;
      for (const row of rows) {
        const id = String(row.id);
        found.add(id);
        store(source.texts, id, textOf(row), []);
        takeDoc(source.texts, id, row.doc, entities, true);
      }
    }
    for (const id of chunk) {
      if (found.has(id)) continue;
      for (const source of SOURCES) {
        setMentions(id, source.texts.get(id)?.mentions ?? [], []);
        if (source.texts.delete(id)) textVersion++;
      }
    }
  }
}

/** Drops the index (another project, or none, was opened). */
export function resetSearchIndex(): void {
  generation++;
  sceneTexts.clear();
  cardTexts.clear();
  mentionedBy.clear();
  dirty.clear();
  built = null;
  complete = false;
  refreshing = null;
  urgent = false;
  textVersion++;
  textsMs = mentionsMs = mentionDocs = remade = longestStepMs = waitedMs = workedMs = textsWaitedMs = textsWorkedMs = 0;
  projectPath = getState().project?.path ?? null;
}

function ensureBuilt(): Promise<void> {
  listen();
  const path = getState().project?.path ?? null;
  if (path !== projectPath) resetSearchIndex();
  if (!built) {
    const gen = generation;
    built = readAll(gen).then(
      () => {
        if (gen === generation) complete = true;
      },
      (error: unknown) => {
        // A failed read is tried again by the next one who waits for the index.
        if (gen === generation) built = null;
        throw error;
      },
    );
  }
  return built;
}

function refreshDirty(): Promise<void> {
  if (refreshing) return refreshing;
  const gen = generation;
  const run = async (): Promise<void> => {
    while (dirty.size > 0 && gen === generation) {
      const ids = [...dirty];
      dirty.clear();
      try {
        await readAgain(ids, gen);
      } catch (error) {
        if (gen === generation) for (const id of ids) dirty.add(id);
        throw error;
      }
    }
  };
  const task = (built ?? Promise.resolve()).then(run).finally(() => {
    if (refreshing === task) refreshing = null;
  });
  refreshing = task;
  return task;
}

function markDirty(ids: readonly string[]): void {
  if (!built) return;
  for (const id of ids) dirty.add(id);
  void nextSlice(false, 1000).then(() => refreshDirty().catch(() => undefined));
}

// A renamed card changes the text of every scene and card that mentions it.
function noteRenames(next: RecordMap<Card>, previous: RecordMap<Card>): void {
  const changed: string[] = [];
  for (const [card, texts] of mentionedBy) {
    if (texts.size === 0) continue;
    const a = next[card];
    const b = previous[card];
    if (a === b || (a && b && cardDisplayName(a) === cardDisplayName(b))) continue;
    changed.push(...texts);
  }
  if (changed.length > 0) markDirty(changed);
}

let listening = false;

function listen(): void {
  if (listening) return;
  listening = true;
  onPlainTextChanged(markDirty);
  appStore.subscribe((state, previous) => {
    if ((state.project?.path ?? null) !== projectPath) {
      if (built || projectPath !== null) resetSearchIndex();
    } else if (state.entities !== previous.entities && built) noteRenames(state.entities, previous.entities);
  });
}

/**
 * Starts reading the index for the open project in idle steps, off the
 * typing path; returns a function that drops it again.
 */
export function startSearchIndex(): () => void {
  ensureBuilt().catch(() => undefined);
  return () => resetSearchIndex();
}

/** Resolves once the index holds every text as written, pending changes included; reads it now if need be. */
export async function searchIndexReady(): Promise<void> {
  urgent = true;
  await ensureBuilt();
  await refreshDirty();
}

/** Whether the index has been read whole for the open project. */
export function searchIndexComplete(): boolean {
  return complete && (getState().project?.path ?? null) === projectPath;
}

export function searchIndexFigures(): SearchIndexFigures {
  let chars = 0;
  let foldedChars = 0;
  let mapEntries = 0;
  for (const texts of [sceneTexts, cardTexts]) {
    for (const t of texts.values()) {
      chars += t.text.length;
      foldedChars += t.folded.text.length;
      mapEntries += t.folded.starts?.length ?? 0;
    }
  }
  return {
    texts: sceneTexts.size + cardTexts.size,
    chars,
    foldedChars,
    mapEntries,
    bytes: 2 * (chars + foldedChars) + 4 * mapEntries,
    textsMs,
    mentionsMs,
    mentionDocs,
    remade,
    longestStepMs,
    waitedMs,
    workedMs,
    textsWaitedMs,
    textsWorkedMs,
  };
}

const nonEmpty = (text: string) => text.trim() !== "";

function planText(node: TreeNode, plan: ScenePlan | undefined): string {
  const parts = [node.summary, plan?.goal, plan?.conflict, plan?.consequences, plan?.notes, plan?.timeLabel];
  return parts.filter((p): p is string => typeof p === "string" && nonEmpty(p)).join(" · ");
}

function storedPart(label: string, stored: StoredText | undefined): SearchPart[] {
  return stored && stored.text !== "" ? [{ label, text: stored.text, folded: stored.folded }] : [];
}

function sceneDocuments(state: AppState): SearchDocument[] {
  const { nodes, scenes } = state;
  return scenesInOrder(nodes).map((node) => {
    const parent = node.parentId === null ? undefined : nodes[node.parentId];
    const plan = planText(node, scenes[node.id]);
    return {
      id: node.id,
      group: "Sceny",
      title: displayTitle(node, nodes),
      where: parent ? displayTitle(parent, nodes) : "",
      parts: [...storedPart("", sceneTexts.get(node.id)), ...(plan ? [{ label: "Plan", text: plan }] : [])],
      target: { kind: "scene", id: node.id },
    };
  });
}

const GROUP_OF_KIND: Readonly<Record<CardKind, SearchGroup>> = {
  postac: "Postacie",
  swiat: "Świat",
  watek: "Wątki",
  notatka: "Notatki",
};

function cardWhere(card: Card, state: AppState): string {
  if (card.kind === "swiat") return card.templateId === null ? "" : (state.templates[card.templateId]?.name ?? "");
  if (card.kind === "notatka") return card.folder;
  return kindSingular(card.kind);
}

function cardDocuments(state: AppState): SearchDocument[] {
  const out: SearchDocument[] = [];
  for (const card of Object.values(state.entities)) {
    if (card.deletedAt !== null || !isCardKind(card.kind)) continue;
    const parts: SearchPart[] = [];
    for (const { field } of shownFields(card, state.templates)) {
      const value = card.values[field.id] ?? "";
      if (nonEmpty(value)) parts.push({ label: field.label, text: value });
    }
    parts.push(...storedPart(card.kind === "notatka" ? "" : "Opis", cardTexts.get(card.id)));
    if (card.tags.length > 0) parts.push({ label: "Tagi", text: card.tags.map((t) => "#" + t).join(" ") });
    out.push({
      id: card.id,
      group: GROUP_OF_KIND[card.kind],
      title: cardDisplayName(card),
      where: cardWhere(card, state),
      parts,
      target: { kind: "card", id: card.id },
    });
  }
  return out;
}

interface Made {
  nodes: AppState["nodes"];
  scenes: AppState["scenes"];
  entities: AppState["entities"];
  templates: AppState["templates"];
  version: number;
  documents: SearchDocument[];
}

let made: Made | null = null;

/**
 * The search documents of the open project: its scenes in reading order, then
 * its cards in the order they were loaded, trashed ones left out. Made again
 * only when the state or a text changed, so that typing a query reuses the
 * folded titles and parts.
 */
export function currentSearchDocuments(state: AppState = getState()): SearchDocument[] {
  const { nodes, scenes, entities, templates } = state;
  if (
    made &&
    made.nodes === nodes &&
    made.scenes === scenes &&
    made.entities === entities &&
    made.templates === templates &&
    made.version === textVersion
  ) {
    return made.documents;
  }
  const documents = [...sceneDocuments(state), ...cardDocuments(state)];
  // Folded here, once, rather than by the first key typed.
  for (const d of documents) {
    d.foldedTitle ??= foldQuery(d.title);
    for (const part of d.parts) part.folded ??= foldText(part.text);
  }
  made = { nodes, scenes, entities, templates, version: textVersion, documents };
  return documents;
}
