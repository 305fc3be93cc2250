// What refreshing the stale summaries may cost before anything is sent: the
// system prompt once per batch, every stale text, and about 120 tokens of
// summary per scene.
import { priceOf, tokenEstimate } from "./costs";
import { summaryBatches, type StaleScene } from "./summary_batches";

/** Output tokens reckoned for one scene's summary. */
export const SUMMARY_OUTPUT_TOKENS = 120;

export function summariesEstimateFor(model: string, system: string, stale: readonly StaleScene[]): number {
  if (stale.length === 0) return 0;
  const batches = summaryBatches(stale).length;
  const textLength = stale.reduce((sum, s) => sum + s.text.length, 0);
  const input = tokenEstimate(system) * batches + Math.ceil(textLength / 3);
  return priceOf(model, input, SUMMARY_OUTPUT_TOKENS * stale.length, 0, 0);
}
