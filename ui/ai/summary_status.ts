// Which scene summaries still describe their scene. A summary is fresh while
// the hash of the scene's plain text equals the one stored with it; a blank
// scene needs none and is never stale. The texts read here are the ones later
// summarised and hashed, so a refresh stores the hash of what it sent.
import { host } from "../host/api";
import { getState, type AppState } from "../data/app_state";
import { scenesInOrder } from "../data/tree_rules";
import { plainText } from "../doc/doc_text";
import { BrokenDocError, readStoredDoc } from "../doc/stored_doc";
import type { StaleScene } from "./summary_batches";
import { textHash } from "./text_hash";

export interface StoredSummary {
  summary: string;
  sourceHash: string;
  updatedAt: number;
}

export type SummaryState = "fresh" | "stale" | "missing" | "blank";

export interface SummaryStatus {
  /** The stored summaries by scene id, scenes no longer in the book included. */
  summaries: ReadonlyMap<string, StoredSummary>;
  /** Scenes whose summary is missing or stale, in reading order. */
  stale: readonly string[];
  /** The plain text of every scene of the book by id ("" for a scene without text). */
  texts: ReadonlyMap<string, string>;
  /** The scene numbers the texts were read with: places in reading order, 1-based. */
  numbers: ReadonlyMap<string, number>;
}

const isBlank = (text: string): boolean => text.trim() === "";

/** Where a scene's summary stands, given its current text and its stored row. */
export function summaryState(text: string, stored: StoredSummary | undefined): SummaryState {
  if (isBlank(text)) return "blank";
  if (!stored) return "missing";
  return stored.sourceHash === textHash(text) ? "fresh" : "stale";
}

/** The stale scenes with their numbers and texts, ready to be batched. */
export function staleScenes(status: SummaryStatus): StaleScene[] {
  return status.stale.map((id) => ({ id, number: status.numbers.get(id)!, text: status.texts.get(id)! }));
}

/**
 * Reads every scene text and every summary (one query each) and compares
 * them. A stored text the editor cannot read is taken by the plain text
 * saved beside it, so one damaged scene does not stop the whole novel.
 */
export async function summaryStatus(state: AppState = getState()): Promise<SummaryStatus> {
  const [textRows, summaryRows] = await Promise.all([
    host.query("SELECT scene_id, doc, plain FROM scene_text"),
    host.query("SELECT scene_id, summary, source_hash, updated_at FROM scene_summary"),
  ]);
  const summaries = new Map<string, StoredSummary>();
  for (const row of summaryRows) {
    summaries.set(String(row.scene_id), {
      summary: String(row.summary ?? ""),
      sourceHash: String(row.source_hash ?? ""),
      updatedAt: Number(row.updated_at ?? 0) || 0,
    });
  }
  const stored = new Map<string, { doc: string; plain: string }>();
  for (const row of textRows) stored.set(String(row.scene_id), { doc: String(row.doc ?? ""), plain: String(row.plain ?? "") });

  const scenes = scenesInOrder(state.nodes);
  const numbers = new Map<string, number>();
  const texts = new Map<string, string>();
  const stale: string[] = [];
  scenes.forEach((scene, i) => {
    numbers.set(scene.id, i + 1);
    const row = stored.get(scene.id);
    const text = row ? readPlain(row.doc, row.plain, state) : "";
    texts.set(scene.id, text);
    const where = summaryState(text, summaries.get(scene.id));
    if (where === "missing" || where === "stale") stale.push(scene.id);
  });
  return { summaries, stale, texts, numbers };
}

function readPlain(doc: string, plain: string, state: AppState): string {
  try {
    return plainText(readStoredDoc(doc, plain), state.entities);
  } catch (error) {
    if (error instanceof BrokenDocError) return error.plain;
    throw error;
  }
}
