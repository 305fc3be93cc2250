// Refreshing the stale scene summaries: the stale texts go out in batches of
// about 30 000 characters, and each answer is stored in one write. Numbers in
// an answer are read through the batch that was sent, and the hash stored is
// that of the text sent, so a scene edited or added meanwhile never takes
// another scene's summary, nor passes for fresh.
import { now } from "../data/ids";
import { host } from "../host/api";
import { aiCall, taskModel } from "./ai_call";
import { answerList, spentSoFar } from "./analysis_answer";
import type { AnalysisGuard } from "./analysis_guard";
import { callOptions } from "./feature_calls";
import { SUMMARY_SYSTEM } from "./prompts";
import { summariesEstimateFor } from "./summaries_estimate";
import { batchMessage, summaryBatches, summaryRows } from "./summary_batches";
import { staleScenes, type SummaryStatus } from "./summary_status";

export const SUMMARIES_SCHEMA = {
  type: "object",
  additionalProperties: false,
  required: ["summaries"],
  properties: {
    summaries: {
      type: "array",
      items: {
        type: "object",
        additionalProperties: false,
        required: ["n", "summary"],
        properties: {
          n: { type: "integer" },
          summary: { type: "string" },
        },
      },
    },
  },
} as const;

/** What refreshing the status's stale summaries may cost, at the model summaries use now. */
export function summariesEstimate(status: SummaryStatus): number {
  return summariesEstimateFor(taskModel(callOptions("summaries", 1).task), SUMMARY_SYSTEM, staleScenes(status));
}

/**
 * Summarises the status's stale scenes batch by batch and returns the cost.
 * Progress after each batch counts all its scenes, answered or not. An error
 * stops the refresh, keeps what earlier batches stored and, as an AiError,
 * carries the cost of everything sent.
 */
export async function refreshSummaries(
  status: SummaryStatus,
  onProgress: (done: number, total: number, costSoFar: number) => void,
  guard: AnalysisGuard,
  signal?: AbortSignal,
): Promise<number> {
  const stale = staleScenes(status);
  let done = 0;
  let cost = 0;
  for (const batch of summaryBatches(stale)) {
    try {
      guard.check();
      const result = await aiCall({
        ...callOptions("summaries", batch.scenes.length),
        system: SUMMARY_SYSTEM,
        messages: [{ role: "user", content: batchMessage(batch) }],
        schema: SUMMARIES_SCHEMA,
        skipConfirm: true,
        signal,
      });
      const rows = summaryRows(batch, answerList(result.text, "summaries", result.costUsd));
      cost += result.costUsd;
      guard.check();
      if (rows.length > 0) {
        const at = now();
        await host.exec(
          rows.map((row) => ({
            sql: "INSERT OR REPLACE INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, ?, ?, ?)",
            params: [row.sceneId, row.summary, row.sourceHash, at],
          })),
        );
      }
    } catch (error) {
      throw spentSoFar(error, cost);
    }
    done += batch.scenes.length;
    onProgress(done, stale.length, cost);
  }
  return cost;
}
