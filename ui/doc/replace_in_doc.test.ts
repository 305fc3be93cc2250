import { describe, expect, it } from "vitest";
import { checkedDoc, type DocJSON } from "./doc";
import { plainText } from "./doc_text";
import { bold, br, comment, doc, li, mention, p, quote, t, ul } from "./test_docs";
import { replaceInDoc, type ReplaceOptions } from "./replace_in_doc";

const opts = (query: string, replacement: string, more: Partial<ReplaceOptions> = {}): ReplaceOptions => ({
  query,
  replacement,
  wholeWord: true,
  caseSensitive: false,
  ...more,
});

const text = (d: DocJSON) => plainText(checkedDoc(d));

describe("replaceInDoc", () => {
  it.each<[string, DocJSON, ReplaceOptions, string, number]>([
    ["whole words skip longer words", doc(p(t("Kot, kotłownia, kot."))), opts("kot", "pies"), "pies, kotłownia, pies.", 2],
    ["whole words off replace inside words", doc(p(t("Kot, kotłownia."))), opts("kot", "pies", { wholeWord: false }), "pies, piesłownia.", 2],
    ["case sensitive keeps other cases", doc(p(t("Kot i kot."))), opts("kot", "pies", { caseSensitive: true }), "Kot i pies.", 1],
    ["punctuation is literal", doc(p(t("a (b.c) [d] {e} a+b a.b"))), opts("(b.c)", "X", { wholeWord: false }), "a X [d] {e} a+b a.b", 1],
    ["regex characters do not act", doc(p(t("a.b axb a.b"))), opts("a.b", "Q"), "Q axb Q", 2],
    ["braces and backslash", doc(p(t("x {1}\\y"))), opts("{1}\\", "!", { wholeWord: false }), "x !y", 1],
    ["empty replacement deletes", doc(p(t("raz dwa raz"))), opts(" raz", "", { wholeWord: false }), "raz dwa", 1],
    ["digits and _ make a word", doc(p(t("kot2 _kot kot-ek"))), opts("kot", "pies"), "kot2 _kot pies-ek", 1],
    ["Polish letters make a word", doc(p(t("kotą kot"))), opts("kot", "pies"), "kotą pies", 1],
    ["Unicode case folding", doc(p(t("ŻÓŁW i żółw"))), opts("żółw", "jeż"), "jeż i jeż", 2],
    ["folding changes lengths", doc(p(t("İstanbul kot"))), opts("kot", "pies"), "İstanbul pies", 1],
    ["empty query changes nothing", doc(p(t("kot"))), opts("", "pies"), "kot", 0],
    ["line feed in the query changes nothing", doc(p(t("kot"))), opts("kot\n", "pies"), "kot", 0],
    ["line feed in the replacement changes nothing", doc(p(t("kot"))), opts("kot", "pi\res"), "kot", 0],
    ["no match across a line break", doc(p(t("kot"), br, t("pies kot"))), opts("kot pies", "X", { wholeWord: false }), "kot\npies kot", 0],
    ["nested blocks are searched", doc(quote(p(t("kot"))), ul(li(p(t("kot"))))), opts("kot", "pies"), "pies\n\npies", 2],
    ["matches do not overlap", doc(p(t("aaaa"))), opts("aa", "b", { wholeWord: false }), "bb", 2],
  ])("%s", (_name, before, options, expected, count) => {
    const result = replaceInDoc(before, options);
    expect(result.count).toBe(count);
    expect(text(result.doc)).toBe(expected);
  });

  it("never matches inside a mention nor across one, and keeps it", () => {
    const before = doc(p(t("kot i kot "), mention("c1", "Kot"), t("kot")));
    const result = replaceInDoc(before, opts("kot", "pies", { wholeWord: false }));
    expect(result.count).toBe(3);
    expect(result.doc.content![0]!.content!.map((n) => n.type)).toContain("mention");
    expect(text(result.doc)).toBe("pies i pies Kotpies");
    // A query that would run over the mention finds nothing.
    expect(replaceInDoc(before, opts("kot Kot", "X", { wholeWord: false })).count).toBe(0);
  });

  it("gives the new text the marks at the start of the range", () => {
    const before = doc(p(t("a "), t("k", bold, comment("c1", "autor")), t("ot b")));
    const result = replaceInDoc(before, opts("kot", "pies"));
    const inline = result.doc.content![0]!.content!;
    expect(inline.find((n) => n.text === "pies")?.marks).toEqual([bold, comment("c1", "autor")]);
    expect(text(result.doc)).toBe("a pies b");
  });

  it("drops the anchors of comments that are not open, but only in a changed document", () => {
    const before = doc(p(t("kot", comment("open")), t(" i "), t("pies", comment("closed"))));
    const isOpenComment = (id: string) => id === "open";
    const result = replaceInDoc(before, opts("i", "oraz", { isOpenComment }));
    const ids = result.doc.content![0]!.content!.flatMap((n) => (n.marks ?? []).map((m) => m.attrs?.id));
    expect(ids).toEqual(["open"]);
    const untouched = replaceInDoc(before, opts("lis", "wilk", { isOpenComment }));
    expect(untouched.doc).toBe(before);
  });

  it.each<[string, DocJSON, ReplaceOptions, string]>([
    ["short context", doc(p(t("Kot, kotłownia, kot."))), opts("kot", "pies"), "【Kot → pies】, kotłownia, kot."],
    ["empty replacement says usuń", doc(p(t("raz dwa"))), opts("dwa", ""), "raz 【dwa → usuń】"],
    [
      "long context is cut to 35 before and 55 after",
      doc(p(t("a".repeat(40) + " kot " + "b".repeat(60)))),
      opts("kot", "pies"),
      "…" + "a".repeat(34) + " 【kot → pies】 " + "b".repeat(54) + "…",
    ],
    ["mentions show their names", doc(p(mention("c1", "Ola"), t(" ma kota"), br, t("i psa"))), opts("kota", "psa"), "Ola ma 【kota → psa】 i psa"],
    ["only the first match", doc(p(t("zero")), p(t("jeden kot")), p(t("dwa kot"))), opts("kot", "pies"), "jeden 【kot → pies】"],
  ])("excerpt: %s", (_name, before, options, excerpt) => {
    expect(replaceInDoc(before, options).excerpt).toBe(excerpt);
  });

  it("returns a valid document", () => {
    const before = doc(p(t("kot")), p(t("kot", bold)));
    expect(() => checkedDoc(replaceInDoc(before, opts("kot", "")).doc)).not.toThrow();
  });
});
