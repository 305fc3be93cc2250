import { describe, expect, it } from "vitest";
import type { Node as PMNode } from "@tiptap/pm/model";
import { readDoc, type DocJSON } from "./doc";
import { checkDoc, nameRules, NO_NAMES, type CheckSettings } from "./prose_check";
import { br, doc, mention, p, quote, t } from "./test_docs";

/** n filler words too short ever to count as repetitions, but counted as words. */
const fill = (n: number) => Array.from({ length: n }, () => "la").join(" ");
const para = (...texts: string[]) => p(t(texts.join(" ")));

interface Case {
  name: string;
  content: DocJSON[];
  cards?: Record<string, { kind: string; name: string; deletedAt: number | null }>;
  long?: boolean;
  repeats?: boolean;
  /** Each highlight as "class|covered text|tooltip", in document order. */
  expected: string[];
}

const cases: Case[] = [
  { name: "35 words are no long sentence", long: true, content: [para(`${fill(35)}.`)], expected: [] },
  {
    name: "36 words are, spaces around it left out",
    long: true,
    content: [para(`  ${fill(36)}!  `)],
    expected: [`long-sentence|${fill(36)}!|Długie zdanie: 36 słów`],
  },
  {
    name: "letters and digits count, the plural follows the number",
    long: true,
    content: [para(`${fill(20)} 3,5 ${fill(20)}…`)],
    expected: [`long-sentence|${fill(20)} 3,5 ${fill(20)}…|Długie zdanie: 42 słowa`],
  },
  { name: "an abbreviation's full stop ends a sentence", long: true, content: [para(`${fill(30)} np. ${fill(10)}`)], expected: [] },
  { name: "a decimal point ends a sentence", long: true, content: [para(`${fill(20)} 3.5 ${fill(20)}`)], expected: [] },
  {
    name: "a sentence ends at its block: none runs on into the next paragraph",
    long: true,
    content: [para(fill(30)), para(fill(30))],
    expected: [],
  },
  {
    name: "20 words between ściana and ściany: both marked, with the later word",
    content: [para(`Ta ściana ${fill(20)} ściany`)],
    expected: ["rep|ściana|Powtórzenie: „ściany”", "rep|ściany|Powtórzenie: „ściany”"],
  },
  { name: "40 words between them: neither", content: [para(`ściana ${fill(40)} ściany`)], expected: [] },
  { name: "34 words between: still within the window", content: [para(`lampa ${fill(34)} lampa`)], expected: ["rep|lampa|Powtórzenie: „lampa”", "rep|lampa|Powtórzenie: „lampa”"] },
  { name: "35 words between: beyond it", content: [para(`lampa ${fill(35)} lampa`)], expected: [] },
  {
    name: "three occurrences: three marks, the first added once",
    content: [para(`ściana ${fill(5)} ściany ${fill(5)} ścianą`)],
    expected: ["rep|ściana|Powtórzenie: „ściany”", "rep|ściany|Powtórzenie: „ściany”", "rep|ścianą|Powtórzenie: „ścianą”"],
  },
  {
    name: "the window crosses paragraphs and quotations",
    content: [para(fill(10), "okno."), quote(para("Okno", fill(3)))],
    expected: ["rep|okno|Powtórzenie: „Okno”", "rep|Okno|Powtórzenie: „Okno”"],
  },
  {
    name: "a hyphen splits a word",
    content: [para("biało-czerwona flaga, biało")],
    expected: ["rep|biało|Powtórzenie: „biało”", "rep|biało|Powtórzenie: „biało”"],
  },
  { name: "stop words and short words are never marked", content: [para("będzie kot będzie również kot również")], expected: [] },
  {
    name: "names of characters, trashed too, and their inflected forms are exempt",
    cards: {
      a: { kind: "postac", name: "Bartłomiej Zieliński", deletedAt: 5 },
      b: { kind: "postac", name: "Marta", deletedAt: null },
      c: { kind: "swiat", name: "Kraków", deletedAt: null },
    },
    content: [para("Bartłomiej, Bartłomieja i Bartłomieja; Marta, Marty, Marty; Zielińskiego i Zielińskiego; Kraków, Krakowa")],
    expected: [],
  },
  {
    name: "a note's title is not exempt",
    cards: { n: { kind: "notatka", name: "Latarnia", deletedAt: null } },
    content: [para("latarnia, latarnia")],
    expected: ["rep|latarnia|Powtórzenie: „latarnia”", "rep|latarnia|Powtórzenie: „latarnia”"],
  },
  {
    name: "a mention and a hard break separate words and count as none",
    content: [p(t("ściana"), mention("x", "Ktoś"), t("ściany"), br, t(`${fill(33)} ściana`))],
    expected: ["rep|ściana|Powtórzenie: „ściany”", "rep|ściany|Powtórzenie: „ściany”", "rep|ściana|Powtórzenie: „ściana”"],
  },
  {
    name: "with long sentences alone, repetitions are not looked for",
    long: true,
    content: [para(`lampa lampa ${fill(40)}.`)],
    expected: [`long-sentence|lampa lampa ${fill(40)}.|Długie zdanie: 42 słowa`],
  },
];

function covered(node: PMNode, from: number, to: number): string {
  return node.textBetween(from, to, " ", " ");
}

describe("checkDoc", () => {
  it.each(cases)("$name", ({ content, cards, long = false, repeats = !long, expected }) => {
    const node = readDoc(doc(...content));
    const settings: CheckSettings = { repeats, long, names: cards ? nameRules(cards) : NO_NAMES };
    const found = checkDoc(node, settings)
      .sort((a, b) => a.from - b.from || a.className.localeCompare(b.className))
      .map((h) => `${h.className}|${covered(node, h.from, h.to)}|${h.title}`);
    expect(found).toEqual(expected);
  });

  it("marks repetitions and long sentences together when both are on", () => {
    const node = readDoc(doc(para(`lampa ${fill(40)} lampa ${fill(3)} lampa.`)));
    const found = checkDoc(node, { repeats: true, long: true, names: NO_NAMES });
    expect(found.map((h) => h.className).sort()).toEqual(["long-sentence", "rep", "rep"]);
  });

  it("finds nothing with both checks off", () => {
    const node = readDoc(doc(para(`lampa lampa ${fill(40)}`)));
    expect(checkDoc(node, { repeats: false, long: false, names: NO_NAMES })).toEqual([]);
  });
});

describe("nameRules", () => {
  it("is computed once per set of cards and equal sets share a key", () => {
    const cards = { a: { kind: "postac", name: "Marta" } };
    expect(nameRules(cards)).toBe(nameRules(cards));
    expect(nameRules({ ...cards }).key).toBe(nameRules(cards).key);
    expect(nameRules({ a: { kind: "postac", name: "Marek" } }).key).not.toBe(nameRules(cards).key);
  });
});
