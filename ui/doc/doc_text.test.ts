import { describe, expect, test } from "vitest";
import { anchorText, mentionText, plainText, selectionText, type CardNames } from "./doc_text";
import { readDoc, type DocJSON } from "./doc";
import { bold, br, comment, doc, hr, li, mention, ol, p, quote, t, ul } from "./test_docs";

const cards: CardNames = {
  C1: { kind: "postac", name: "  Ala Nowak " },
  C2: { kind: "notatka", name: "   " },
  C3: { kind: "swiat", name: "" },
};

describe("plainText", () => {
  test.each<[string, DocJSON, string]>([
    ["two paragraphs", doc(p(t("Ala")), p(t("kot"))), "Ala\n\nkot"],
    ["a hard break", doc(p(t("Ala"), br, t("kot"))), "Ala\nkot"],
    ["a horizontal rule between paragraphs", doc(p(t("a")), hr, p(t("b"))), "a\n\nb"],
    ["horizontal rules at both ends", doc(hr, p(t("a")), hr, p()), "a\n\n"],
    ["an empty paragraph between two", doc(p(t("a")), p(), p(t("b"))), "a\n\n\n\nb"],
    ["the empty document", doc(p()), ""],
    ["white space kept as written", doc(p(t("  dwie  spacje "))), "  dwie  spacje "],
    ["marks", doc(p(t("mo"), t("cno", bold, comment("K1")))), "mocno"],
    [
      "quotations and nested lists in document order",
      doc(
        p(t("Wstęp")),
        quote(p(t("List")), p(t("podpis"))),
        ul(li(p(t("raz"))), li(p(t("dwa")), ul(li(p(t("głęboko")))))),
        ol(li(p(t("jeden")))),
      ),
      "Wstęp\n\nList\n\npodpis\n\nraz\n\ndwa\n\ngłęboko\n\njeden",
    ],
    [
      "mentions of present, blank and missing cards",
      doc(
        p(
          t("Spotkał "),
          mention("C1", "Stara"),
          t(", "),
          mention("C2", "x"),
          t(", "),
          mention("C3", "y"),
          t(", "),
          mention("GONE", "Zenek"),
          t(", "),
          mention("constructor", "Kto"),
          t(" i "),
          mention("GONE"),
          t("."),
        ),
      ),
      "Spotkał Ala Nowak, Notatka bez tytułu, Bez nazwy, Zenek, Kto i ?.",
    ],
  ])("%s", (_, json, text) => {
    expect(plainText(json, cards)).toBe(text);
    expect(plainText(readDoc(json), cards)).toBe(text);
  });

  test("without cards a mention gives its stored label", () => {
    expect(plainText(doc(p(mention("C1", "Ala"), t(" "), mention(null))))).toBe("Ala ?");
  });
});

describe("mentionText", () => {
  test.each([
    [{ id: "C1", label: "stara" }, "Ala Nowak"],
    [{ id: "C2", label: "x" }, "Notatka bez tytułu"],
    [{ id: "C3", label: "x" }, "Bez nazwy"],
    [{ id: "GONE", label: "Zenek" }, "Zenek"],
    [{ id: "GONE", label: "" }, "?"],
    [{ id: null, label: null }, "?"],
    [{ id: "toString", label: "Kto" }, "Kto"],
  ])("%j → %j", (attrs, text) => {
    expect(mentionText(attrs, cards)).toBe(text);
  });
});

describe("selectionText", () => {
  // positions: "Ala ma" 1–6 | "kota" 9–12, break 13, mention 14 | "i psa" 17–21
  const sample = doc(p(t("Ala ma")), p(t("kota"), br, mention("C1", "x")), p(t("i psa")));

  test.each([
    [1, 7, "Ala ma"],
    [5, 11, "ma ko"],
    [9, 15, "kota\nAla Nowak"],
    [12, 22, "a\nAla Nowak i psa"],
    [0, 23, "Ala ma kota\nAla Nowak i psa"],
    [7, 1, "Ala ma"],
    [-5, 999, "Ala ma kota\nAla Nowak i psa"],
    [3, 3, ""],
  ])("from %i to %i: %j", (from, to, text) => {
    expect(selectionText(sample, from, to, cards)).toBe(text);
  });
});

describe("anchorText", () => {
  test("each character maps to its position, an inline leaf's characters to the leaf", () => {
    const d = readDoc(
      doc(
        p(t("x")),
        p(t("Ala"), br, mention("C1", "x"), t("!"), mention("GONE", "Zenek"), mention("C2", "nota"), mention("GONE")),
      ),
    );
    const second = d.child(1);
    const { text, positions } = anchorText(second, d.child(0).nodeSize, cards);
    expect(text).toBe("Ala Ala Nowak!Zeneknota?");
    expect(positions).toEqual([
      4, 5, 6, // Ala
      7, // hard break
      ...Array(9).fill(8), // the card's trimmed name
      9, // !
      ...Array(5).fill(10), // missing card: its label
      ...Array(4).fill(11), // blank name: the label
      12, // no card, no label
    ]);
  });
});
