import { describe, expect, test } from "vitest";
import {
  carryUnchecked,
  composeText,
  sentenceTokens,
  wordDiff,
  wordTokens,
  type DiffSegment,
} from "./word_diff";

/** Short form of segments: "=text" for same, "-del+ins" for a change. */
function brief(segments: readonly DiffSegment[]): string[] {
  return segments.map((s) => (s.kind === "same" ? `=${s.text}` : `-${s.del}+${s.ins}`));
}

/** The segments must rebuild both texts, number changes in order and never split a code point. */
function expectCovers(segments: readonly DiffSegment[], a: string, b: string): void {
  expect(composeText(segments, new Set())).toBe(a);
  const all = new Set(segments.flatMap((s) => (s.kind === "change" ? [s.id] : [])));
  expect(composeText(segments, all)).toBe(b);
  expect([...all]).toEqual([...all].map((_, i) => i));
  for (let i = 1; i < segments.length; i++) {
    expect(segments[i].kind === "same" && segments[i - 1].kind === "same").toBe(false);
  }
  for (const s of segments) {
    for (const part of s.kind === "same" ? [s.text] : [s.del, s.ins]) {
      expect(part).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
    }
  }
}

describe("wordTokens", () => {
  test.each([
    ["Ala ma kota.", ["Ala", " ", "ma", " ", "kota", "."]],
    ["Żółć, źdźbło i łódź!", ["Żółć", ",", " ", "źdźbło", " ", "i", " ", "łódź", "!"]],
    // Decomposed "ó" (o + combining acute) stays inside its word.
    ["zo\u0301łw", ["zo\u0301łw"]],
    ["rok 2024r.", ["rok", " ", "2024r", "."]],
    ["a_b", ["a", "_", "b"]],
    ["x😀y", ["x", "😀", "y"]],
    ["𝐀𝐁 c", ["𝐀𝐁", " ", "c"]],
    ["„Tak” —  nie\n\nDalej", ["„", "Tak", "”", " ", "—", "  ", "nie", "\n\n", "Dalej"]],
    ["\u0301a", ["\u0301", "a"]],
  ])("%j", (text, tokens) => {
    expect(wordTokens(text)).toEqual(tokens);
    expect(wordTokens(text).join("")).toBe(text);
  });
});

describe("sentenceTokens", () => {
  test.each([
    ["Tak. Nie! Może?", ["Tak. ", "Nie! ", "Może?"]],
    ["Tak. …i co?", ["Tak. ", "…", "i co?"]],
    ["…no i?!  Dobrze", ["…", "no i?!  ", "Dobrze"]],
    ["\n\nRaz.\nDwa", ["\n\n", "Raz.\n", "Dwa"]],
    ["Bez kropki", ["Bez kropki"]],
    ["", []],
  ])("%j", (text, tokens) => {
    expect(sentenceTokens(text)).toEqual(tokens);
  });
});

describe("wordDiff", () => {
  test.each([
    ["Ala ma kota.", "Ala miała kota.", ["=Ala ", "-ma+miała", "= kota."]],
    // White space between two changed words joins them into one change.
    ["a b c", "x y c", ["-a b+x y", "= c"]],
    ["Jest ciemno.", "Jest ciemno.", ["=Jest ciemno."]],
    ["", "Nowe zdanie.", ["-+Nowe zdanie."]],
    ["Stare zdanie.", "", ["-Stare zdanie.+"]],
    ["Żaba skacze.", "Zaba skacze.", ["-Żaba+Zaba", "= skacze."]],
    ["Szedł powoli do domu.", "Szedł do domu.", ["=Szedł ", "-powoli +", "=do domu."]],
    // Insertion wins ties: the new word comes before the old one.
    ["kot", "pies", ["-kot+pies"]],
    ["x😀y", "x😃y", ["=x", "-😀+😃", "=y"]],
    ["Raz.\n\nDwa.", "Raz.\nDwa.", ["=Raz.", "-\n\n+\n", "=Dwa."]],
  ])("%j → %j", (a, b, expected) => {
    const segments = wordDiff(a, b);
    expect(brief(segments)).toEqual(expected);
    expectCovers(segments, a, b);
  });

  test("on a tie the insertion is walked first", () => {
    // Both "b a" and "a b" share one token with "a"; the proposal's token goes first.
    const segments = wordDiff("a", "b a");
    expect(brief(segments)).toEqual(["-+b ", "=a"]);
  });

  test("a long fragment falls back to sentences and still covers both texts", () => {
    const sentence = (i: number) => `Zdanie numer ${i} ma kilka słów.`;
    const a = Array.from({ length: 700 }, (_, i) => sentence(i)).join(" ");
    const b = a.replace(sentence(350), "Zupełnie inne zdanie tutaj.");
    expect(wordTokens(a).length * wordTokens(b).length).toBeGreaterThan(4_000_000);
    const segments = wordDiff(a, b);
    expect(brief(segments).filter((s) => s.startsWith("-"))).toEqual([
      `-${sentence(350)} +Zupełnie inne zdanie tutaj. `,
    ]);
    expectCovers(segments, a, b);
  });

  test("past the cap even in sentences the whole text is one change", () => {
    const a = "Tak. ".repeat(2100);
    const b = "Nie. ".repeat(2100);
    expect(sentenceTokens(a).length * sentenceTokens(b).length).toBeGreaterThan(4_000_000);
    expect(brief(wordDiff(a, b))).toEqual([`-${a}+${b}`]);
    expect(brief(wordDiff(a, a))).toEqual([`=${a}`]);
  });
});

describe("composeText", () => {
  test("keeps the author's text for changes not chosen", () => {
    const segments = wordDiff("Ala ma kota i psa.", "Ala miała kota i kanarka.");
    expect(brief(segments)).toEqual(["=Ala ", "-ma+miała", "= kota i ", "-psa+kanarka", "=."]);
    expect(composeText(segments, new Set([0]))).toBe("Ala miała kota i psa.");
    expect(composeText(segments, new Set([1]))).toBe("Ala ma kota i kanarka.");
  });
});

describe("carryUnchecked", () => {
  test("an unchecked change stays unchecked when the proposal is edited around it", () => {
    const a = "Ala ma kota i psa.";
    const before = wordDiff(a, "Ala miała kota i kanarka.");
    // The author rejects "psa" → "kanarka" (id 1).
    const unchecked = new Set([1]);
    // Editing the proposal's start adds a change ahead of it, so its id moves.
    const after = wordDiff(a, "Ola miała kota i kanarka.");
    expect(brief(after)).toEqual(["-Ala ma+Ola miała", "= kota i ", "-psa+kanarka", "=."]);
    const carried = carryUnchecked(before, unchecked, after);
    expect(carried).toEqual(new Set([1]));
    const all = new Set([0, 1]);
    const chosen = new Set([...all].filter((id) => !carried.has(id)));
    expect(composeText(after, chosen)).toBe("Ola miała kota i psa.");
  });

  test.each([
    // Same place, other deleted text: not the rejected change any more.
    ["Ala miała kota i kanarka.", "Ala miała kota, kanarka.", new Set<number>()],
    // The rejected change is gone from the new diff.
    ["Ala miała kota i kanarka.", "Ala miała kota i psa.", new Set<number>()],
  ])("%j edited to %j", (first, second, expected) => {
    const a = "Ala ma kota i psa.";
    const before = wordDiff(a, first);
    const after = wordDiff(a, second);
    expect(carryUnchecked(before, new Set([1]), after)).toEqual(expected);
  });
});
