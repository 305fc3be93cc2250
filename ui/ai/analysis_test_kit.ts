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
import { setMessagesTransport } from "./messages_api";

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

/**
 * Taps the `nth` response of the service (1-based): `read` settles once the
 * client has taken in the first piece of its body and asks for more, so what
 * the service sent before holding the stream has reached the call.
 */
export function tapResponse(nth: number): { read: Promise<void>; restore: () => void } {
  let resolve!: () => void;
  const read = new Promise<void>((r) => (resolve = r));
  let responses = 0;
  const restore = setMessagesTransport({
    fetch: async (input, init) => {
      const response = await globalThis.fetch(input, init);
      if (++responses !== nth || !response.body) return response;
      const source = response.body.getReader();
      let pulls = 0;
      const body = new ReadableStream<Uint8Array>(
        {
          async pull(controller) {
            if (++pulls === 2) resolve();
            const chunk = await source.read();
            if (chunk.done) controller.close();
            else controller.enqueue(chunk.value);
          },
          cancel: (reason) => source.cancel(reason),
        },
        { highWaterMark: 0 },
      );
      return new Response(body, { status: response.status, headers: response.headers });
    },
  });
  return { read, restore };
}
