import { describe, expect, it } from "vitest";
import { normalizeForSearch } from "../doc/text_measures";
import { cutBack, cutForward, foldQuery, foldText, sourceRange } from "./search_fold";

/** The source stretch of the first occurrence of the folded query, or null. */
function found(source: string, query: string): string | null {
  const folded = foldText(source);
  const q = foldQuery(query);
  const at = folded.text.indexOf(q);
  if (at < 0) return null;
  const { start, end } = sourceRange(folded, at, q.length);
  return source.slice(start, end);
}

describe("foldText", () => {
  it.each([
    ["Łódź", "lodz"],
    ["ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "zazolc gesla jazn"],
    ["Łódz\u0301", "lodz"],
    ["ge\u0328s\u0301", "ges"],
    ["Straße", "straße"],
    ["STRAẞE", "straße"],
    ["İstanbul", "istanbul"],
    ["kot 🐈 i pies", "kot 🐈 i pies"],
    ["Ðakovo Øre", "ðakovo øre"],
    ["", ""],
  ])("%j folds to %j", (source, folded) => {
    expect(foldText(source).text).toBe(folded);
  });

  it.each(["Łódź nocą", "Zażółć gęślą jaźń — „cytat”…", "Łodz\u0301 i Łódź", "e\u0328\u0301x", "a🐈b\u0301Ł", "İI"])(
    "agrees with the whole-text fold for %j",
    (source) => {
      expect(foldText(source).text).toBe(normalizeForSearch(source));
    },
  );

  it("keeps no map where every character folds to one unit", () => {
    expect(foldText("Zażółć GĘŚLĄ jaźń, 2024 r.").starts).toBeNull();
    expect(foldText("Łódz\u0301").starts).not.toBeNull();
  });
});

describe("sourceRange", () => {
  it.each([
    // Precomposed text keeps its positions.
    ["Mieszka w Łodzi od lat.", "lodz", "Łodz"],
    // A decomposed letter: the match takes the marks that follow its last letter.
    ["Jechał do Łódz\u0301 nocą.", "lodz", "Łódz\u0301"],
    ["Przed nim o\u0301dz\u0301 i Łódz\u0301", "lodz", "Łódz\u0301"],
    // e + U+0328 (ogonek) as PDFs write "ę": the snippet of a later match does not drift.
    ["Pie\u0328c\u0301 gwiazd nad Łodzia\u0328", "lodzia", "Łodzia\u0328"],
    ["Sie\u0328 pe\u0328d", "ped", "pe\u0328d"],
    // Characters beyond the Basic Multilingual Plane before the match.
    ["🐈🐈 Łódź", "lodz", "Łódź"],
    ["🐈 kot", "🐈 k", "🐈 k"],
    // A syllable that folds to three units is found whole by any of them.
    ["x\uD55Cy", "\u1112", "\uD55C"],
    ["x\uD55Cy", "\u1161\u11AB", "\uD55C"],
  ])("in %j, %j is %j", (source, query, stretch) => {
    expect(found(source, query)).toBe(stretch);
  });

  it("maps every occurrence of a text with marks, not only the first", () => {
    const source = "a\u0301b a\u0301b ab";
    const folded = foldText(source);
    const stretches: string[] = [];
    for (let at = folded.text.indexOf("ab"); at >= 0; at = folded.text.indexOf("ab", at + 2)) {
      const { start, end } = sourceRange(folded, at, 2);
      stretches.push(source.slice(start, end));
    }
    expect(stretches).toEqual(["a\u0301b", "a\u0301b", "ab"]);
  });
});

describe("cuts", () => {
  it("never begin on a mark or half a pair, nor end before one", () => {
    const text = "xe\u0301🐈y";
    expect(cutForward(text, 2, 5)).toBe(3); // the mark of "é" stays with its letter, out of the piece
    expect(cutForward(text, 4, 5)).toBe(5); // the second half of the cat
    expect(cutBack(text, 2, 0)).toBe(1); // "é" is not split: the piece ends before the "e"
    expect(cutBack(text, 4, 0)).toBe(3);
    expect(cutBack(text, 5, 0)).toBe(5);
  });
});
