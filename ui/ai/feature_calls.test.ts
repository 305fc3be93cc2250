import { expect, test } from "vitest";
import { maxTokensFor } from "./ai_call";
import { FEATURE_CALLS, callOptions } from "./feature_calls";

test.each([
  ["connectionTest", [], "czat", 10, 64, false],
  ["styleAnalysis", [], "styl", 500, 4000, false],
  ["comments", ["x".repeat(3000)], "komentarze", 300 + 1000 / 3, undefined, true],
  ["comments", ["x".repeat(60_000)], "komentarze", 4000, undefined, true],
  ["discussion", [], "czat", 400, 4000, true],
  ["sceneChat", [], "czat", 700, 8000, true],
  ["redaction", ["x".repeat(100)], "redakcja", Math.ceil(1.2 * 34) + 50, undefined, true],
  ["provocateur", [750], "szkic", 1650, 4000, true],
  ["provocateur", [500], "szkic", 1100, 3000, true],
  ["coauthor", [], "szkic", 900, 8000, true],
  ["canonExtraction", [], "kanon", 600, undefined, true],
  ["summaries", [3], "streszczenia", 450, undefined, false],
  ["consistency", [], "spojnosc", 800, undefined, true],
  ["structure", [], "struktura", 1500, undefined, false],
  ["sessionRecap", [], "podsumowanie", 400, 2000, false],
] as const)("%s %j", (feature, args, task, expectedOutput, maxTokens, sceneBound) => {
  const options = (callOptions as (f: string, ...a: unknown[]) => ReturnType<typeof callOptions>)(feature, ...args);
  expect(options).toEqual(maxTokens === undefined ? { task, expectedOutput } : { task, expectedOutput, maxTokens });
  expect(FEATURE_CALLS[feature].sceneBound).toBe(sceneBound);
});

test("a 750-word rough draft is bounded by its expected length, not by its row's upper bound", () => {
  expect(maxTokensFor(callOptions("provocateur", 750))).toBe(2731);
});
