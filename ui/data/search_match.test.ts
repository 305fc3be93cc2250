import { describe, expect, it } from "vitest";
import { groupHits, makeSnippet, searchDocuments, totalCount, type SearchDocument, type SearchGroup } from "./search_match";

const doc = (id: string, title: string, parts: [string, string][], group: SearchGroup = "Sceny"): SearchDocument => ({
  id,
  group,
  title,
  where: "",
  parts: parts.map(([label, text]) => ({ label, text })),
  target: { kind: group === "Sceny" ? "scene" : "card", id },
});

describe("searchDocuments", () => {
  it("finds lodz in Łódź and shows the text as written", () => {
    const hits = searchDocuments([doc("s1", "Noc", [["", "Wrócił do Łodzi. Łódź spała."]])], "lodz");
    expect(hits).toHaveLength(1);
    expect(hits[0]!.count).toBe(2);
    expect(hits[0]!.snippets).toEqual([
      { label: "", before: "Wrócił do ", match: "Łodz", after: "i. Łódź spała." },
      { label: "", before: "Wrócił do Łodzi. ", match: "Łódź", after: " spała." },
    ]);
  });

  it.each(["", "ł", " Ł ", "ą"])("a query of fewer than two letters (%j) finds nothing", (query) => {
    expect(searchDocuments([doc("s1", "ł", [["", "ł ą ł"]])], query)).toEqual([]);
  });

  it("counts the title once and every occurrence in the text, with three snippets", () => {
    const text = "Łódź. Łódź. Łódź. Łódź.";
    const [hit] = searchDocuments([doc("s1", "Łódź nocą (Łódź)", [["", text], ["Plan", "Cel: Łódź"]])], "ŁÓDŹ");
    expect(hit!.count).toBe(1 + 4 + 1);
    expect(hit!.snippets.map((s) => [s.label, s.before])).toEqual([
      ["", ""],
      ["", "Łódź. "],
      ["", "Łódź. Łódź. "],
    ]);
  });

  it("labels snippets by their part and counts occurrences that do not overlap", () => {
    const [hit] = searchDocuments([doc("k", "Anna", [["Biografia", "aaaaa"], ["Opis", "xaax"]], "Postacie")], "aa");
    expect(hit!.count).toBe(3);
    expect(hit!.snippets).toEqual([
      { label: "Biografia", before: "", match: "aa", after: "aaa" },
      { label: "Biografia", before: "aa", match: "aa", after: "a" },
      { label: "Opis", before: "x", match: "aa", after: "x" },
    ]);
  });

  it("trims the query and keeps the documents' order; a title alone is a hit without snippets", () => {
    const docs = [doc("a", "Brak", [["", "nic"]]), doc("b", "Pies", [["", "kot"]]), doc("c", "Kot", [])];
    const hits = searchDocuments(docs, "  KOT  ");
    expect(hits.map((h) => [h.document.id, h.count, h.snippets.length])).toEqual([
      ["b", 1, 1],
      ["c", 1, 0],
    ]);
  });

  it("maps matches in decomposed text back to the text as written", () => {
    // "ę" and "ó" as a letter and a combining mark, as text copied from a PDF.
    const text = "Pie\u0328c\u0301 razy wro\u0301cił do Ło\u0301dz\u0301 i do Łodzi.";
    const [hit] = searchDocuments([doc("s", "x", [["", text]])], "lodz");
    expect(hit!.snippets.map((s) => s.match)).toEqual(["Ło\u0301dz\u0301", "Łodz"]);
    expect(hit!.snippets[0]!.before).toBe("Pie\u0328c\u0301 razy wro\u0301cił do ");
    expect(hit!.snippets[1]!.after).toBe("i.");
  });
});

describe("makeSnippet", () => {
  it("keeps 50 characters before and 70 after, marking the cuts", () => {
    const text = "b".repeat(60) + "XY" + "a".repeat(80);
    const s = makeSnippet("Opis", text, 60, 62);
    expect(s.before).toBe("…" + "b".repeat(50));
    expect(s.match).toBe("XY");
    expect(s.after).toBe("a".repeat(70) + "…");
  });

  it("does not cut a character in half at either end", () => {
    const text = "🐈" + "b".repeat(49) + "X" + "a".repeat(69) + "e\u0301" + "z";
    const s = makeSnippet("", text, 51, 52);
    expect(s.before).toBe("…" + "b".repeat(49));
    expect(s.after).toBe("a".repeat(69) + "…");
  });
});

describe("groups", () => {
  it("puts hits in the groups' order and adds up their counts", () => {
    const docs = [
      doc("n", "Notatka o Łodzi", [], "Notatki"),
      doc("p", "Anna", [["Biografia", "Łódź, Łódź"]], "Postacie"),
      doc("s", "Scena", [["", "Łódź"]]),
    ];
    const hits = searchDocuments(docs, "lodz");
    const groups = groupHits(hits);
    expect(groups.map((g) => [g.group, g.hits.map((h) => h.document.id)])).toEqual([
      ["Sceny", ["s"]],
      ["Postacie", ["p"]],
      ["Notatki", ["n"]],
    ]);
    expect(totalCount(hits)).toBe(4);
  });
});
