// Stale scenes grouped for the summary calls. Each batch keeps the scene
// numbers it was sent with, so an answer maps back through the text sent even
// when the book's order changed meanwhile.
import { SUMMARY_BATCH_CHARS } from "./feature_calls";
import { delimited } from "./prompts";
import { textHash } from "./text_hash";

export interface StaleScene {
  id: string;
  /** The scene's place in reading order, 1-based. */
  number: number;
  text: string;
}

export interface SummaryBatch {
  scenes: readonly StaleScene[];
  /** Scene number → scene id, for exactly the scenes of this batch. */
  idByNumber: ReadonlyMap<number, string>;
}

/** The stale scenes in their order, cut into batches of at most `limit` characters. */
export function summaryBatches(stale: readonly StaleScene[], limit = SUMMARY_BATCH_CHARS): SummaryBatch[] {
  const groups: StaleScene[][] = [];
  let current: StaleScene[] = [];
  let length = 0;
  for (const scene of stale) {
    if (current.length > 0 && length + scene.text.length > limit) {
      groups.push(current);
      current = [];
      length = 0;
    }
    current.push(scene);
    length += scene.text.length;
  }
  if (current.length > 0) groups.push(current);
  return groups.map((scenes) => ({ scenes, idByNumber: new Map(scenes.map((s) => [s.number, s.id])) }));
}

/** The user message of one batch: each scene numbered, its text fenced, blank lines between. */
export function batchMessage(batch: SummaryBatch): string {
  return batch.scenes.map((s) => `Scena ${s.number}:\n${delimited(s.text)}`).join("\n\n");
}

export interface SummaryRow {
  sceneId: string;
  summary: string;
  sourceHash: string;
}

/**
 * The rows to store from a batch's answer items: each `n` resolved through the
 * batch's own numbers, items naming no scene of the batch dropped, the summary
 * trimmed and hashed from the text that was sent. A later item for the same
 * scene replaces an earlier one.
 */
export function summaryRows(batch: SummaryBatch, items: readonly unknown[]): SummaryRow[] {
  const texts = new Map(batch.scenes.map((s) => [s.id, s.text]));
  const rows = new Map<string, SummaryRow>();
  for (const item of items) {
    if (typeof item !== "object" || item === null) continue;
    const { n, summary } = item as { n?: unknown; summary?: unknown };
    if (typeof n !== "number" || typeof summary !== "string") continue;
    const sceneId = batch.idByNumber.get(n);
    if (sceneId === undefined) continue;
    rows.set(sceneId, { sceneId, summary: summary.trim(), sourceHash: textHash(texts.get(sceneId)!) });
  }
  return [...rows.values()];
}
