// "Sprawdź" in the AI settings: one tiny call through the whole way a real
// one goes (box, limit, usage record), and the line that reports it.
import { firstChars } from "../doc/text_cut";
import { errorText } from "../data/errors";
import { aiCall, type AiResult } from "./ai_call";

/** Asks the service for one word; the answer's text. */
export async function testConnection(): Promise<string> {
  const result: AiResult = await aiCall({
    task: "czat",
    system: "Odpowiadaj jednym słowem.",
    messages: [{ role: "user", content: "Napisz: działa" }],
    expectedOutput: 10,
    maxTokens: 64,
    refId: null,
  });
  return result.text;
}

/** The line shown after the test: the answer's beginning, or why it failed (a declined box too). */
export function connectionTestText(outcome: string | unknown): string {
  if (typeof outcome === "string") return `Działa ✓ (odpowiedź: „${firstChars(outcome.trim(), 40)}”)`;
  return "Nie działa: " + errorText(outcome);
}
