import { describe, expect, test } from "vitest";
import { readDoc, type DocJSON } from "../doc/doc";
import { plainTextBetween, type CardNames } from "../doc/doc_text";
import { bold, br, doc, hr, mention, p, quote, t } from "../doc/test_docs";
import { readRange } from "./range_reader";

const cards: CardNames = { C1: { kind: "postac", name: "Mira z Doliny" } };

describe("readRange", () => {
  test.each<[string, DocJSON, number, number]>([
    ["paragraphs", doc(p(t("Ala ma")), p(t("kota"))), 0, 14],
    ["a hard break and a mention", doc(p(t("Ala"), br, mention("C1"), t(" idzie"))), 0, 13],
    ["a horizontal rule and a quotation", doc(p(t("a")), hr, quote(p(t("b"), t("c", bold)))), 0, 12],
    ["a range inside words", doc(p(t("Ala ma")), p(t("kota"))), 3, 11],
    ["a range past the end", doc(p(t("Ala"))), 2, 99],
  ])("%s reads as the assistant's plain text", (_, json, from, to) => {
    const node = readDoc(json);
    expect(readRange(node, from, to, cards).text).toBe(plainTextBetween(node, from, to, cards));
  });

  test("maps every character to its place and the blank line between blocks to none", () => {
    const node = readDoc(doc(p(t("Ab"), mention("C1")), p(t("c"), br, t("d"))));
    // <p>=0, A=1, b=2, mention=3, </p>=4, <p>=5, c=6, br=7, d=8
    const { text, positions } = readRange(node, 0, node.content.size, cards);
    expect(text).toBe("AbMira z Doliny\n\nc\nd");
    expect(positions).toEqual([1, 2, ...Array(13).fill(3), null, null, 6, 7, 8]);
  });

  test("a mention cut by the range still reads whole", () => {
    const node = readDoc(doc(p(t("x"), mention(null, "Ola"), t("y"))));
    expect(readRange(node, 2, 3, cards)).toEqual({ text: "Ola", positions: [2, 2, 2] });
  });
});
