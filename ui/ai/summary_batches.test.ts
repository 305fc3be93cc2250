import { describe, expect, it } from "vitest";
import { batchMessage, summaryBatches, summaryRows, type StaleScene } from "./summary_batches";
import { delimited } from "./prompts";
import { textHash } from "./text_hash";

const scene = (number: number, length: number): StaleScene => ({ id: `s${number}`, number, text: "x".repeat(length) });

describe("summaryBatches", () => {
  it.each([
    ["none", [], []],
    ["20 000, 15 000, 5 000 → the first alone, then the other two", [20_000, 15_000, 5_000], [[1], [2, 3]]],
    ["exactly the limit stays together", [10_000, 20_000, 1], [[1, 2], [3]]],
    ["one over the limit starts a new batch", [10_000, 20_001], [[1], [2]]],
    ["a scene longer than the limit goes alone", [100, 45_000, 100], [[1], [2], [3]]],
    ["a long scene first", [45_000, 100, 200], [[1], [2, 3]]],
    ["small scenes fill one batch", [1_000, 2_000, 3_000, 4_000], [[1, 2, 3, 4]]],
  ])("%s", (_name, lengths, expected) => {
    const stale = lengths.map((length, i) => scene(i + 1, length));
    expect(summaryBatches(stale).map((b) => b.scenes.map((s) => s.number))).toEqual(expected);
  });

  it("keeps each batch's own scene numbers, which need not be consecutive", () => {
    const stale = [scene(2, 20_000), scene(5, 15_000), scene(9, 5_000)];
    const batches = summaryBatches(stale);
    expect(batches.map((b) => [...b.idByNumber])).toEqual([[[2, "s2"]], [[5, "s5"], [9, "s9"]]]);
  });
});

describe("batchMessage", () => {
  it("numbers each scene by its place in the book and fences its text, blank lines between", () => {
    const [batch] = summaryBatches([
      { id: "a", number: 3, text: "Mira weszła do sali." },
      { id: "b", number: 7, text: "Żółw" },
    ]);
    expect(batchMessage(batch!)).toBe(`Scena 3:\n${delimited("Mira weszła do sali.")}\n\nScena 7:\n${delimited("Żółw")}`);
  });
});

describe("summaryRows", () => {
  const [batch] = summaryBatches([
    { id: "a", number: 3, text: "Pierwsza." },
    { id: "b", number: 4, text: "Druga." },
  ]);

  it("maps n through the numbers sent, trims the summary and hashes the text sent", () => {
    expect(summaryRows(batch!, [{ n: 4, summary: "  Druga scena. \n" }, { n: 3, summary: "Pierwsza scena." }])).toEqual([
      { sceneId: "b", summary: "Druga scena.", sourceHash: textHash("Druga.") },
      { sceneId: "a", summary: "Pierwsza scena.", sourceHash: textHash("Pierwsza.") },
    ]);
  });

  it.each([
    ["a number outside the batch", { n: 5, summary: "Obca." }],
    ["a number of no scene", { n: 0, summary: "Nic." }],
    ["a number given as text", { n: "3", summary: "Tekst." }],
    ["no summary", { n: 3 }],
    ["not an object", "Scena 3"],
    ["null", null],
  ])("ignores %s", (_name, item) => {
    expect(summaryRows(batch!, [item])).toEqual([]);
  });

  it("stores one row per scene when the answer repeats a number: the later item", () => {
    expect(summaryRows(batch!, [{ n: 3, summary: "Raz." }, { n: 3, summary: "Dwa." }]).map((r) => r.summary)).toEqual(["Dwa."]);
  });
});
