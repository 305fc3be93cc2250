// The current text of a scene and its history: loading and saving the scene
// document with its plain text and counts, the day's word log, and the
// revisions kept automatically, before a large deletion and on request.
import { host, type Row, type Statement } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { plainText } from "../doc/doc_text";
import { onlyAnchorsChanged } from "../doc/anchor_change";
import { BrokenDocError, docFromPlainText, readStoredDoc } from "../doc/stored_doc";
import { getState, setState } from "./app_state";
import { newId, now } from "./ids";
import { flushSave } from "./save_queue";
import { countText, localDay, type TextCounts } from "../doc/text_measures";
import { todayWordsAfter } from "./today_words";
import { notePlainTextChanged } from "./plain_text_changes";

/** Ten minutes: the least time between two automatic revisions. */
export const AUTO_REVISION_GAP = 600_000;
/** A scene of at least this many words that loses more than 30% of them keeps the old text first. */
export const LARGE_DELETION_MIN_WORDS = 50;
export const LARGE_DELETION_KEEP = 0.7;

export const REVISION_LABELS: Readonly<Record<string, string>> = Object.freeze({
  auto: "automatycznie",
  "przed-duzym-usunieciem": "przed usunięciem dużej części tekstu",
  recznie: "zapamiętana ręcznie",
  "przed-przywroceniem": "przed przywróceniem starszej",
  "przed-podzialem": "przed podziałem sceny",
  "przed-polaczeniem": "przed połączeniem scen",
  "przed-zamiana": "przed zamianą tekstu",
  "cofniecie-zamiany": "przed cofnięciem zamiany",
  "przed-redakcja-ai": "przed zastosowaniem redakcji AI",
  "przed-wstawieniem-ai": "przed wstawieniem szkicu AI",
  "przed-zmiana-wersji": "przed zmianą obowiązującej wersji",
  "usunieta-wersja": "usunięta wersja alternatywna",
  "przed-naprawa": "przed otwarciem nieczytelnego tekstu od nowa",
});

/** The label of a revision reason; an unknown reason is shown as stored. */
export function revisionLabel(reason: string): string {
  return Object.hasOwn(REVISION_LABELS, reason) ? REVISION_LABELS[reason]! : reason;
}

export interface RevisionEntry {
  id: string;
  words: number;
  reason: string;
  createdAt: number;
}

/**
 * Called after every scene save with the scene, the net words and the time,
 * except a save that only adds or clears comment anchors.
 * The work session fills it in; it runs on its own and its failure does not
 * fail the save.
 */
export type SceneSaveReporter = (sceneId: string, delta: number, time: number) => Promise<void> | void;

let reportSceneSave: SceneSaveReporter = () => undefined;

export function setSceneSaveReporter(reporter: SceneSaveReporter): void {
  reportSceneSave = reporter;
}

const num = (v: Row[string] | undefined): number => (typeof v === "number" ? v : Number(v ?? 0) || 0);

/**
 * The scene's current document, or null when the scene has no text yet.
 * A stored text that does not parse or does not fit the document schema
 * fails with a BrokenDocError that carries it, so that nothing replaces it.
 */
export async function loadSceneDoc(sceneId: string): Promise<DocJSON | null> {
  const rows = await host.query("SELECT doc, plain FROM scene_text WHERE scene_id = ?", [sceneId]);
  if (rows.length === 0) return null;
  return readStoredDoc(String(rows[0]!.doc ?? ""), String(rows[0]!.plain ?? ""));
}

/**
 * The current documents of several scenes in one query, for a view that shows
 * them together: a document, null for a scene without text, or the
 * BrokenDocError of a stored text that cannot be read.
 */
export async function loadSceneDocs(sceneIds: readonly string[]): Promise<Map<string, DocJSON | null | BrokenDocError>> {
  const out = new Map<string, DocJSON | null | BrokenDocError>(sceneIds.map((id) => [id, null]));
  if (sceneIds.length === 0) return out;
  const rows = await host.query(
    `SELECT scene_id, doc FROM scene_text WHERE scene_id IN (${sceneIds.map(() => "?").join(", ")})`,
    [...sceneIds],
  );
  for (const row of rows) {
    const id = String(row.scene_id);
    try {
      out.set(id, readStoredDoc(String(row.doc ?? ""), ""));
    } catch (error) {
      if (!(error instanceof BrokenDocError)) throw error;
      // The plain text is read only for what has to be shown in its place.
      out.set(id, await loadSceneDoc(id).then(() => error, (full: unknown) => full as BrokenDocError));
    }
  }
  return out;
}

async function newestRevision(sceneId: string): Promise<{ createdAt: number; doc: string } | null> {
  const rows = await host.query(
    "SELECT created_at, doc FROM scene_revision WHERE scene_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1",
    [sceneId],
  );
  return rows.length === 0 ? null : { createdAt: num(rows[0]!.created_at), doc: String(rows[0]!.doc) };
}

function revisionInsert(sceneId: string, doc: string, words: number, reason: string, time: number): Statement {
  return {
    sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES (?, ?, ?, ?, ?, ?)",
    params: [newId(time), sceneId, doc, words, reason, time],
  };
}

/**
 * Writes the scene's document, plain text and counts in one batch, with the
 * node's change time, the day's word log, and a revision when one is due:
 * the old text before a large deletion, the new one every ten minutes.
 */
export async function saveSceneText(sceneId: string, doc: DocJSON, plain: string, counts: TextCounts): Promise<void> {
  const started = performance.now();
  const t = now();
  const docText = JSON.stringify(doc);
  const [newest, currentRows] = await Promise.all([
    newestRevision(sceneId),
    host.query("SELECT doc, words FROM scene_text WHERE scene_id = ?", [sceneId]),
  ]);
  const current = currentRows.length === 0 ? null : { doc: String(currentRows[0]!.doc), words: num(currentRows[0]!.words) };
  const read = performance.now();

  const batch: Statement[] = [];
  if (
    current &&
    current.words >= LARGE_DELETION_MIN_WORDS &&
    counts.words < current.words * LARGE_DELETION_KEEP &&
    (!newest || newest.doc !== current.doc)
  ) {
    batch.push(revisionInsert(sceneId, current.doc, current.words, "przed-duzym-usunieciem", t - 1));
  }
  batch.push({
    sql:
      "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?) " +
      "ON CONFLICT(scene_id) DO UPDATE SET doc = excluded.doc, plain = excluded.plain, words = excluded.words, " +
      "chars = excluded.chars, updated_at = excluded.updated_at",
    params: [sceneId, docText, plain, counts.words, counts.chars, t],
  });
  batch.push({ sql: "UPDATE node SET updated_at = ? WHERE id = ?", params: [t, sceneId] });
  const delta = counts.words - (current?.words ?? 0);
  if (delta !== 0) {
    batch.push({
      sql: "INSERT INTO writing_log (day, words) VALUES (?, ?) ON CONFLICT(day) DO UPDATE SET words = words + excluded.words",
      params: [localDay(t), delta],
    });
  }
  if ((!newest || t - newest.createdAt > AUTO_REVISION_GAP) && newest?.doc !== docText) {
    batch.push(revisionInsert(sceneId, docText, counts.words, "auto", t));
  }
  await host.exec(batch);
  const written = performance.now();
  notePlainTextChanged(sceneId);

  setState((s) => ({
    stats: { ...s.stats, [sceneId]: { words: counts.words, chars: counts.chars } },
    ...todayWordsAfter(delta, t),
  }));
  noteSaveTiming(started, read, written);
  // Anchors cleared or pinned are not writing: they neither start nor extend a work session.
  if (current && delta === 0 && onlyAnchorsChanged(current.doc, docText)) return;
  try {
    Promise.resolve(reportSceneSave(sceneId, delta, t)).catch(logSessionFailure);
  } catch (error) {
    logSessionFailure(error);
  }
}

export const SAVE_TIMING = "kalamo:scene-save";

/**
 * The last scene save's timing, kept as one performance measure (the
 * benchmarks read it in the web view): reads, the batch, the state update.
 */
function noteSaveTiming(started: number, read: number, written: number): void {
  try {
    performance.clearMeasures(SAVE_TIMING);
    performance.measure(SAVE_TIMING, {
      start: started,
      end: performance.now(),
      detail: { read: read - started, batch: written - read, state: performance.now() - written },
    });
  } catch {
    // A run-time without user timing measures nothing.
  }
}

function logSessionFailure(error: unknown): void {
  console.error("Sesja pracy:", error instanceof Error ? error.message : String(error));
}

/** The scene's revisions, newest first. */
export async function listRevisions(sceneId: string): Promise<RevisionEntry[]> {
  const rows = await host.query(
    "SELECT id, words, reason, created_at FROM scene_revision WHERE scene_id = ? ORDER BY created_at DESC, rowid DESC",
    [sceneId],
  );
  return rows.map((r) => ({ id: String(r.id), words: num(r.words), reason: String(r.reason ?? ""), createdAt: num(r.created_at) }));
}

/** The document of one revision; a stored text that cannot be read fails with a BrokenDocError. */
export async function loadRevisionDoc(revisionId: string): Promise<DocJSON> {
  const rows = await host.query("SELECT doc FROM scene_revision WHERE id = ?", [revisionId]);
  if (rows.length === 0) throw new Error("Nie znaleziono tej wersji sceny.");
  return readStoredDoc(String(rows[0]!.doc ?? ""), "");
}

/** Keeps the scene's current text as a revision with the given reason; nothing when the scene has no text. */
export async function snapshotRevision(sceneId: string, reason: string): Promise<void> {
  const t = now();
  await host.exec([
    {
      sql:
        "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) " +
        "SELECT ?, scene_id, doc, words, ?, ? FROM scene_text WHERE scene_id = ?",
      params: [newId(t), reason, t, sceneId],
    },
  ]);
}

/** Makes every open editor load its document again (after a text was replaced behind it). */
export function bumpReloadNonce(): void {
  setState({ reloadNonce: getState().reloadNonce + 1 });
}

/** Writes a document as the scene's text through the ordinary save, with its plain text and counts. */
export async function saveSceneDoc(sceneId: string, doc: DocJSON): Promise<void> {
  const plain = plainText(doc, getState().entities);
  await saveSceneText(sceneId, doc, plain, countText(plain));
}

/**
 * Puts a revision back as the scene's text: the pending save is written and
 * the text it replaces kept in the history first, and the open editors reload.
 */
export async function restoreRevision(sceneId: string, revisionId: string): Promise<void> {
  await flushSave(sceneId);
  const doc = await loadRevisionDoc(revisionId);
  await snapshotRevision(sceneId, "przed-przywroceniem");
  await saveSceneDoc(sceneId, doc);
  bumpReloadNonce();
}

/**
 * Lets the author edit a scene whose stored document cannot be read: the
 * stored text goes to the history unchanged, and the scene continues as the
 * plain text that was stored beside it.
 */
export async function reopenAsPlainText(sceneId: string, plain: string): Promise<void> {
  await flushSave(sceneId);
  await snapshotRevision(sceneId, "przed-naprawa");
  await saveSceneDoc(sceneId, docFromPlainText(plain));
  bumpReloadNonce();
}
