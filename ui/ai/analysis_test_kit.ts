// Shared pieces of the analysis tests: a novel whose scenes hold given
// texts, the one price every stand-in answer is given, and reading rows back.
import { getState } from "../data/app_state";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { plainText } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";

/** 10 000 tokens in and 500 out: $0.05 at the default model. */
export const FIVE_CENTS = { usage: { input_tokens: 10_000, output_tokens: 500 } };

/** A new novel with one chapter whose scenes hold the texts ("" leaves a scene without text); their ids in reading order. */
export async function novelWithTexts(...texts: string[]): Promise<string[]> {
  await createNovel("Powieść");
  const ids = [getState().selectedId!];
  const parent = getState().nodes[ids[0]!]!.parentId;
  while (ids.length < texts.length) ids.push(await createNode("scene", parent, ids[ids.length - 1]));
  for (const [i, text] of texts.entries()) if (text !== "") await writeText(ids[i]!, text);
  return ids;
}

/** Saves a scene's text, its paragraphs parted by blank lines as the plain text parts them. */
export async function writeText(sceneId: string, text: string): Promise<void> {
  const d = doc(...text.split("\n\n").map((para) => p(t(para))));
  const plain = plainText(d, getState().entities);
  await saveSceneText(sceneId, d, plain, countText(plain));
}

/** The stored summaries by scene id: [summary, source_hash]. */
export async function summaryRowsStored(): Promise<Record<string, [string, string]>> {
  const rows = await host.query("SELECT scene_id, summary, source_hash FROM scene_summary");
  return Object.fromEntries(rows.map((r) => [String(r.scene_id), [String(r.summary), String(r.source_hash)]]));
}

export async function countRows(table: "ai_comment" | "ai_usage" | "scene_summary"): Promise<number> {
  const rows = await host.query(`SELECT count(*) AS n FROM ${table}`);
  return Number(rows[0]!.n);
}
