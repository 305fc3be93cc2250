// Alternative versions of a scene's text. The current version lives in
// scene_text like any scene text; the others are rows of scene_variant, edited
// under their own document keys ("variant:" + id). Making one current swaps
// the two texts in one batch, so neither can be lost halfway.
import { host, type Row } from "../host/api";
import { emptyDocJSON, type DocJSON } from "../doc/doc";
import { readStoredDoc } from "../doc/stored_doc";
import { getState, setState } from "./app_state";
import { newId, now } from "./ids";
import { keyBetween } from "./order_keys";
import { notePlainTextChanged } from "./plain_text_changes";
import { revisionOf, writeSceneText } from "./scene_statements";
import { currentVersionName } from "./variant_names";

export interface VariantEntry {
  id: string;
  name: string;
  words: number;
  sortKey: string;
}

/** The document key of an alternative version's editor and pending save. */
export function variantKey(id: string): string {
  return `variant:${id}`;
}

const num = (v: Row[string] | undefined): number => (typeof v === "number" ? v : Number(v ?? 0) || 0);

/** The scene's alternative versions in their order. */
export async function listVariants(sceneId: string): Promise<VariantEntry[]> {
  const rows = await host.query("SELECT id, name, words, sort_key FROM scene_variant WHERE scene_id = ? ORDER BY sort_key, id", [
    sceneId,
  ]);
  return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), words: num(r.words), sortKey: String(r.sort_key) }));
}

/**
 * A version's document, or null when the row is gone. A stored text that
 * cannot be read fails with a BrokenDocError, so that nothing saves over it.
 */
export async function loadVariantDoc(id: string): Promise<DocJSON | null> {
  const rows = await host.query("SELECT doc FROM scene_variant WHERE id = ?", [id]);
  if (rows.length === 0) return null;
  return readStoredDoc(String(rows[0]!.doc ?? ""), "");
}

/** The save of a version's editor (run by the save queue under its document key). */
export async function saveVariantText(id: string, doc: DocJSON, words: number): Promise<void> {
  await host.exec([
    { sql: "UPDATE scene_variant SET doc = ?, words = ?, updated_at = ? WHERE id = ?", params: [JSON.stringify(doc), words, now(), id] },
  ]);
}

/** Adds a version after the scene's others (the empty document when none is given); returns its id. */
export async function createVariant(sceneId: string, name: string, doc?: DocJSON | null, words = 0): Promise<string> {
  const rows = await host.query("SELECT sort_key FROM scene_variant WHERE scene_id = ? ORDER BY sort_key DESC LIMIT 1", [sceneId]);
  const last = rows.length === 0 ? null : String(rows[0]!.sort_key);
  const t = now();
  const id = newId(t);
  await host.exec([
    {
      sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      params: [id, sceneId, name, JSON.stringify(doc ?? emptyDocJSON()), words, keyBetween(last, null), t, t],
    },
  ]);
  return id;
}

export async function renameVariant(id: string, name: string): Promise<void> {
  await host.exec([{ sql: "UPDATE scene_variant SET name = ? WHERE id = ?", params: [name, id] }]);
}

/**
 * Deletes a version, keeping its text in the scene's history first (in the
 * same batch). False, with nothing written, when the row is already gone.
 */
export async function deleteVariant(id: string): Promise<boolean> {
  const rows = await host.query("SELECT scene_id, doc, words FROM scene_variant WHERE id = ?", [id]);
  if (rows.length === 0) return false;
  const row = rows[0]!;
  const t = now();
  await host.exec([
    revisionOf(String(row.scene_id), String(row.doc), "usunieta-wersja", t, num(row.words)),
    { sql: "DELETE FROM scene_variant WHERE id = ?", params: [id] },
  ]);
  return true;
}

/**
 * Makes the version the scene's current text, and the current text that
 * version under the current name: the old text is also kept as a revision,
 * and everything is written in one batch. The plain text and counts are
 * those of the version's stored document. The day's word log and the node's
 * change time stay as they were: swapping is not writing. False, with
 * nothing changed, when the version is gone.
 */
export async function makeVariantCurrent(sceneId: string, variantId: string): Promise<boolean> {
  const [variantRows, textRows, planRows] = await Promise.all([
    host.query("SELECT doc, name FROM scene_variant WHERE id = ? AND scene_id = ?", [variantId, sceneId]),
    host.query("SELECT doc, words FROM scene_text WHERE scene_id = ?", [sceneId]),
    host.query("SELECT variant_name FROM scene WHERE node_id = ?", [sceneId]),
  ]);
  if (variantRows.length === 0) return false;
  const variant = variantRows[0]!;
  const newName = String(variant.name ?? "");
  const oldName = currentVersionName(planRows.length === 0 ? "" : String(planRows[0]!.variant_name ?? ""));
  const oldDoc = textRows.length === 0 ? JSON.stringify(emptyDocJSON()) : String(textRows[0]!.doc);
  const oldWords = textRows.length === 0 ? 0 : num(textRows[0]!.words);
  const t = now();
  const cards = getState().entities;
  // A stored version the editor could not open is not made the scene's text.
  const written = writeSceneText(sceneId, readStoredDoc(String(variant.doc ?? ""), ""), cards, t);
  await host.exec([
    revisionOf(sceneId, oldDoc, "przed-zmiana-wersji", t, oldWords),
    written.statement,
    {
      sql: "UPDATE scene_variant SET doc = ?, words = ?, name = ?, updated_at = ? WHERE id = ?",
      params: [oldDoc, oldWords, oldName, t, variantId],
    },
    { sql: "UPDATE scene SET variant_name = ? WHERE node_id = ?", params: [newName, sceneId] },
  ]);
  notePlainTextChanged(sceneId);
  setState((s) => ({
    stats: { ...s.stats, [sceneId]: { words: written.words, chars: written.chars } },
    scenes: s.scenes[sceneId] ? { ...s.scenes, [sceneId]: { ...s.scenes[sceneId], variantName: newName } } : s.scenes,
    reloadNonce: s.reloadNonce + 1,
  }));
  return true;
}
