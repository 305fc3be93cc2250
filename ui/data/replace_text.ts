// Replacing a phrase in the current texts of many scenes: the preview, the
// replacement written in one batch after a backup, and the undo of the last
// replacement, which lives in memory for the project it was made in.
import { host, type Row, type Statement } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { onlyAnchorsChanged } from "../doc/anchor_change";
import type { Node as PMNode } from "@tiptap/pm/model";
import { toDocNode } from "../doc/doc";
import {
  findMatches,
  literalPattern,
  replaceFound,
  searchable,
  type FoundMatches,
  type ReplaceOptions,
} from "../doc/replace_in_doc";
import { BrokenDocError, readStoredDoc } from "../doc/stored_doc";
import { showRewritten } from "./after_rewrite";
import { getState } from "./app_state";
import { newId, now } from "./ids";
import { flushAll } from "./save_queue";
import { writeSceneText } from "./scene_statements";

export const STALE_TEXT = "Tekst zmienił się od podglądu. Przygotuj nowy podgląd; starszą treść znajdziesz w historii zmian.";
export const NOTHING_TO_UNDO = "Brak zamiany do cofnięcia w tej sesji.";
export const REPLACE_BACKUP = "przed-zamiana";
export const BACKUP_FAILED = "Nie udało się zapisać kopii zapasowej przed zamianą, więc nic nie zostało zmienione.";

export type SearchOptions = Pick<ReplaceOptions, "query" | "replacement" | "wholeWord" | "caseSensitive">;

export interface ReplaceItem {
  sceneId: string;
  before: DocJSON;
  after: DocJSON;
  count: number;
  excerpt: string;
  /** The stored JSON text the item was made from, exactly as read: a re-serialised `before` may differ from it. */
  raw: string;
  /** When that text was stored: an unchanged time spares reading the document again. */
  updatedAt: number;
}

export interface UnreadableScene {
  sceneId: string;
  detail: string;
}

export interface ReplacePreview {
  items: ReplaceItem[];
  /** Scenes whose stored text holds the phrase but cannot be read: skipped, never written. */
  unreadable: UnreadableScene[];
}

interface LastReplacement {
  path: string;
  items: ReplaceItem[];
}

let last: LastReplacement | null = null;

const CHUNK = 500;

interface StoredText {
  sceneId: string;
  raw: string;
  plain: string;
  words: number;
  updatedAt: number;
}

async function inChunks(ids: readonly string[], sql: (marks: string) => string): Promise<Row[]> {
  const rows: Row[] = [];
  for (let i = 0; i < ids.length; i += CHUNK) {
    const chunk = ids.slice(i, i + CHUNK);
    rows.push(...(await host.query(sql(chunk.map(() => "?").join(", ")), chunk)));
  }
  return rows;
}

/**
 * The stored texts of the scenes, in the order of the ids given. With a
 * filter on the plain text, the documents (most of the bytes) are read only
 * for the scenes whose plain text passes it.
 */
async function storedTexts(sceneIds: readonly string[], plainFilter?: (plain: string) => boolean): Promise<StoredText[]> {
  const byId = new Map<string, StoredText>();
  let wanted: readonly string[] = sceneIds;
  const plains = new Map<string, string>();
  if (plainFilter) {
    const rows = await inChunks(sceneIds, (marks) => `SELECT scene_id, plain FROM scene_text WHERE scene_id IN (${marks})`);
    for (const row of rows) if (plainFilter(String(row.plain ?? ""))) plains.set(String(row.scene_id), String(row.plain ?? ""));
    wanted = sceneIds.filter((id) => plains.has(id));
  }
  const columns = plainFilter ? "scene_id, doc, words, updated_at" : "scene_id, doc, plain, words, updated_at";
  for (const row of await inChunks(wanted, (marks) => `SELECT ${columns} FROM scene_text WHERE scene_id IN (${marks})`)) {
    const sceneId = String(row.scene_id);
    byId.set(sceneId, {
      sceneId,
      raw: String(row.doc ?? ""),
      plain: plains.get(sceneId) ?? String(row.plain ?? ""),
      words: Number(row.words ?? 0) || 0,
      updatedAt: Number(row.updated_at ?? 0) || 0,
    });
  }
  return sceneIds.flatMap((id) => byId.get(id) ?? []);
}

function isOpenComment(id: string): boolean {
  const comments = getState().comments;
  return Object.hasOwn(comments, id) && comments[id]!.status === "open";
}

export const PREVIEW_TIMING = "kalamo:replace-preview";
export const APPLY_TIMING = "kalamo:replace-apply";

/** Kept as a performance measure (the benchmarks read it in the web view). */
function measure(name: string, start: number, detail: Record<string, number>): void {
  try {
    performance.clearMeasures(name);
    performance.measure(name, { start, end: performance.now(), detail });
  } catch {
    // A run-time without user timing measures nothing.
  }
}

/**
 * Writes pending saves, then runs the replacement on the stored texts of the
 * given scenes (in their order); the scenes with at least one replacement.
 */
export async function previewReplace(sceneIds: readonly string[], options: SearchOptions): Promise<ReplacePreview> {
  await flushAll();
  const preview: ReplacePreview = { items: [], unreadable: [] };
  if (!searchable(options.query, options.replacement)) return preview;
  const started = performance.now();
  // A match never crosses a block, a mention or a line break, so it shows in
  // the plain text stored beside the document: the other documents are not read.
  const pattern = literalPattern(options.query, options.caseSensitive);
  const texts = await storedTexts(sceneIds, (plain) => {
    pattern.lastIndex = 0;
    return pattern.test(plain);
  });
  const read = performance.now();
  const found: Array<{ text: StoredText; before: DocJSON; node: PMNode; matches: FoundMatches }> = [];
  for (const text of texts) {
    let before: DocJSON;
    try {
      before = readStoredDoc(text.raw, text.plain);
    } catch (error) {
      if (!(error instanceof BrokenDocError)) throw error;
      preview.unreadable.push({ sceneId: text.sceneId, detail: error.detail });
      continue;
    }
    const node = toDocNode(before);
    const matches = findMatches(node, options);
    if (matches.ranges.length > 0) found.push({ text, before, node, matches });
  }
  const located = performance.now();
  for (const { text, before, node, matches } of found) {
    const { doc: after, count, excerpt } = replaceFound(node, before, matches, { ...options, isOpenComment });
    preview.items.push({ sceneId: text.sceneId, before, after, count, excerpt, raw: text.raw, updatedAt: text.updatedAt });
  }
  measure(PREVIEW_TIMING, started, {
    scenes: sceneIds.length,
    read: texts.length,
    matched: found.length,
    matches: preview.items.reduce((sum, item) => sum + item.count, 0),
    readMs: read - started,
    findMs: located - started,
  });
  return preview;
}

/**
 * Writes the items' texts after a backup, in one batch with a revision of
 * each old text, when no text changed since the items were made; then
 * reloads. Remembers the items as the last replacement, or forgets it when
 * undoing.
 */
export async function applyReplace(items: readonly ReplaceItem[], undo: boolean): Promise<void> {
  await flushAll();
  if (items.length === 0) return;
  const started = performance.now();
  const project = getState().project;
  if (!project) throw new Error("Brak otwartego projektu.");
  const ids = items.map((item) => item.sceneId);
  const live = new Set(
    (
      await host.query(
        `SELECT id FROM node WHERE kind = 'scene' AND deleted_at IS NULL AND id IN (${ids.map(() => "?").join(", ")})`,
        ids,
      )
    ).map((row) => String(row.id)),
  );
  // Only texts stored again since the items were made are read whole.
  const times = new Map(
    (await inChunks(ids, (marks) => `SELECT scene_id, words, updated_at FROM scene_text WHERE scene_id IN (${marks})`)).map(
      (row) => [String(row.scene_id), { words: Number(row.words ?? 0) || 0, updatedAt: Number(row.updated_at ?? 0) || 0 }],
    ),
  );
  const stored = new Map<string, StoredText>();
  const changed: string[] = [];
  for (const item of items) {
    const time = times.get(item.sceneId);
    if (time && time.updatedAt === item.updatedAt) {
      stored.set(item.sceneId, { sceneId: item.sceneId, raw: item.raw, plain: "", ...time });
    } else if (time) {
      changed.push(item.sceneId);
    }
  }
  for (const text of await storedTexts(changed)) stored.set(text.sceneId, text);
  for (const item of items) {
    const current = stored.get(item.sceneId);
    const trashed = !live.has(item.sceneId) || getState().nodes[item.sceneId]?.deletedAt != null;
    if (trashed || !current || (current.raw !== item.raw && !onlyAnchorsChanged(item.raw, current.raw))) {
      throw new Error(STALE_TEXT);
    }
  }
  const checked = performance.now();
  try {
    await host.backupNow(REPLACE_BACKUP);
  } catch (error) {
    throw new Error(`${BACKUP_FAILED} (${error instanceof Error ? error.message : String(error)})`);
  }
  const backedUp = performance.now();
  const t = now();
  const cards = getState().entities;
  const reason = undo ? "cofniecie-zamiany" : "przed-zamiana";
  const statements: Statement[] = [];
  const written: ReplaceItem[] = [];
  for (const item of items) {
    // The revision copies the text as stored now (anchors pinned since the
    // preview included) inside the database, so it never crosses the bridge.
    statements.push({
      sql:
        "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) " +
        "SELECT ?, scene_id, doc, words, ?, ? FROM scene_text WHERE scene_id = ?",
      params: [newId(t), reason, t, item.sceneId],
    });
    const text = writeSceneText(item.sceneId, item.after, cards, t);
    statements.push(text.statement);
    written.push({ ...item, raw: JSON.stringify(item.after), updatedAt: t });
  }
  const built = performance.now();
  await host.exec(statements);
  const batched = performance.now();
  last = undo ? null : { path: project.path, items: written };
  const selected = getState().selectedId;
  const selectId = selected !== null && getState().nodes[selected] ? selected : items[0]!.sceneId;
  await showRewritten(selectId, ids);
  measure(APPLY_TIMING, started, {
    scenes: items.length,
    checkMs: checked - started,
    backupMs: backedUp - checked,
    buildMs: built - backedUp,
    batchMs: batched - built,
    reloadMs: performance.now() - batched,
  });
}

/** Whether the last replacement was made in the project open now. */
export function canUndoReplace(): boolean {
  return last !== null && last.path === getState().project?.path;
}

/** Puts back the texts the last replacement changed, as an undo (same checks, backup and revisions). */
export async function undoLastReplace(): Promise<void> {
  if (!last || !canUndoReplace()) throw new Error(NOTHING_TO_UNDO);
  const swapped = last.items.map((item) => ({
    ...item,
    before: item.after,
    after: item.before,
  }));
  await applyReplace(swapped, true);
}

/** Forgets the last replacement; for tests that start over. */
export function forgetLastReplace(): void {
  last = null;
}
