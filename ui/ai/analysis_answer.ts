// Reading the JSON answers of the analyses, and keeping count of what an
// analysis of several calls spent when one of them fails.
import { errorText } from "../data/errors";
import { AiError } from "./ai_error";

/**
 * The named list of an analysis answer; a missing one counts as empty. A text
 * that is not JSON fails with the parser's own words, and the error still
 * carries what the call cost.
 */
export function answerList(text: string, name: string, costUsd: number): unknown[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new AiError("inne", error instanceof Error ? error.message : String(error), costUsd);
  }
  const list = parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>)[name] : undefined;
  return Array.isArray(list) ? list : [];
}

/**
 * The error as an AiError that carries what the whole operation spent: the
 * cost before its last call plus what that call cost. A failed write keeps
 * its message.
 */
export function spentSoFar(error: unknown, before: number): AiError {
  if (!(error instanceof AiError)) return new AiError("inne", errorText(error), before);
  error.costUsd = before + (error.costUsd ?? 0);
  return error;
}
