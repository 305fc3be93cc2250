import { describe, expect, test } from "vitest";
import { locateQuote, quoteFold } from "./quotes";
import type { CardNames } from "./doc_text";
import type { DocJSON, DocRange } from "./doc";
import { br, doc, mention, p, quote, t } from "./test_docs";

const cards: CardNames = { C1: { kind: "postac", name: " Ala Nowak " } };

describe("quoteFold", () => {
  test.each([
    ["„Łódź” — «tak»", '"lodz" - "tak"'],
    ["‘x’ `y` 'z' \"w\"", '"x" "y" "z" "w"'],
    ["a–b‒c-d", "a-b-c-d"],
    ["a\u00a0b\u2009c\u202fd", "a b c d"],
    ["Czekał…", "czekal."],
    ["ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "zazolc gesla jazn"],
  ])("%j → %j", (text, folded) => {
    expect(quoteFold(text)).toBe(folded);
  });

  test("keeps the length of Polish text", () => {
    const text = "„Źdźbło” — rzekła Łucja… ‘Żółć’";
    expect(quoteFold(text)).toHaveLength(text.length);
  });
});

describe("locateQuote", () => {
  const found: [string, DocJSON, string, DocRange | null][] = [
    ["an exact passage", doc(p(t("Ala ma kota."))), "ma kota", { from: 5, to: 12 }],
    ["a quote with stray white space", doc(p(t("Ala ma kota."))), "  ma\n  kota ", { from: 5, to: 12 }],
    ["a passage with two spaces", doc(p(t("Ala ma  kota."))), "ma kota", { from: 5, to: 13 }],
    ["a passage with tabs and line feeds", doc(p(t("ma\t\n kota"))), "ma kota", { from: 1, to: 10 }],
    ["a hard break read as a space", doc(p(t("ma"), br, t("kota"))), "ma kota", { from: 1, to: 8 }],
    ["a hard break among spaces", doc(p(t("ma "), br, t(" kota"))), "ma kota", { from: 1, to: 10 }],
    ["a no-break space", doc(p(t("Ala\u00a0ma"))), "Ala ma", { from: 1, to: 7 }],
    [
      "a mention by its card's name",
      doc(p(t("Widział "), mention("C1", "x"), t(" wczoraj"))),
      "Ala Nowak wczoraj",
      { from: 9, to: 18 },
    ],
    ["a mention of a missing card by its label", doc(p(t("to "), mention("X", "Zenek"))), "to Zenek", { from: 1, to: 5 }],
    ["a passage in a quotation", doc(p(t("a")), quote(p(t("List do Ani")))), "do Ani", { from: 10, to: 16 }],
    ["Polish quotation marks against straight ones", doc(p(t('Powiedział "tak" i wyszedł.'))), "„tak”", { from: 12, to: 17 }],
    ["letters without their diacritics", doc(p(t("Żółw pełznie."))), "zolw pelznie", { from: 1, to: 13 }],
    ["decomposed text, to the end of its last letter", doc(p(t("żółw idzie".normalize("NFD")))), "żółw", { from: 1, to: 7 }],
    ["dashes and an ellipsis", doc(p(t("Czekał — długo…"))), "czekal – dlugo.", { from: 1, to: 16 }],
    ["nothing but white space", doc(p(t("Ala"))), " \n\t ", null],
    ["a passage that is not there", doc(p(t("Ala ma kota."))), "ma psa", null],
    ["a passage across two paragraphs", doc(p(t("Ala")), p(t("ma"))), "Ala ma", null],
  ];
  test.each(found)("%s", (_, d, q, range) => {
    expect(locateQuote(d, q, null, cards)).toEqual(range);
  });

  test("an exact match in a later paragraph wins over a loose one in an earlier", () => {
    // "On rzekł "tak"." takes positions 0–16; the second paragraph's text starts at 18
    const d = doc(p(t('On rzekł "tak".')), p(t("On rzekł „tak”.")));
    expect(locateQuote(d, "„tak”")).toEqual({ from: 27, to: 32 });
    expect(locateQuote(d, '"tak"')).toEqual({ from: 10, to: 15 });
  });

  test.each<[DocRange | null, DocRange]>([
    [null, { from: 1, to: 8 }],
    [{ from: 5, to: 12 }, { from: 5, to: 12 }],
    [{ from: 4, to: 20 }, { from: 5, to: 12 }],
    [{ from: 0, to: 3 }, { from: 1, to: 8 }],
    [{ from: 2, to: 11 }, { from: 1, to: 8 }],
  ])("overlapping occurrences, preferred range %j: %j", (preferred, range) => {
    expect(locateQuote(doc(p(t("tak tak tak"))), "tak tak", preferred)).toEqual(range);
  });

  test("the preferred range picks a later paragraph's occurrence", () => {
    const d = doc(p(t("Ala")), p(t("x Ala")));
    expect(locateQuote(d, "Ala")).toEqual({ from: 1, to: 4 });
    expect(locateQuote(d, "Ala", { from: 5, to: 12 })).toEqual({ from: 8, to: 11 });
  });
});
