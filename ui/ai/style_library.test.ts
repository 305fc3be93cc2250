import { beforeEach, describe, expect, it } from "vitest";
import { aiSettings, reloadAiSettings, updateAiSettings, type StyleExample } from "../data/ai_settings";
import { memoryStore, setLocalStore } from "../data/local_store";
import {
  addStyleExample,
  addStyleProfile,
  BAD_LIBRARY_DATA,
  buildStyleBlock,
  cutWords,
  importLibraryText,
  libraryText,
  mergeLibrary,
  NOT_A_LIBRARY,
  parseLibraryText,
  removeStyleExample,
  removeStyleProfile,
  styleBlock,
  type StyleLibrary,
} from "./style_library";

beforeEach(() => {
  setLocalStore(memoryStore());
  reloadAiSettings();
});

const words = (n: number, prefix = "w") => Array.from({ length: n }, (_, i) => `${prefix}${i + 1}`).join(" ");
const example = (kind: "tak" | "nie", text: string, at = 1): StyleExample => ({ id: `${kind}-${text}`, kind, text, at });
const library = (over: Partial<StyleLibrary> = {}): StyleLibrary => ({ styleProfiles: [], styleExamples: [], activeStyle: null, ...over });

describe("cutting to words", () => {
  it.each([
    ["short text is only trimmed", "  Ala  ma\nkota ", 3, "Ala  ma\nkota"],
    ["one word too many", "jeden dwa trzy", 2, "jeden dwa…"],
    ["runs of white space become single spaces when cut", "a\t\tb \n c d", 3, "a b c…"],
    ["empty stays empty", "   ", 5, ""],
  ])("%s", (_, text, n, expected) => {
    expect(cutWords(text, n)).toBe(expected);
  });
});

describe("library text", () => {
  it("has its keys in order and two-space indentation, whatever order the objects had", () => {
    const text = libraryText({
      activeStyle: "p1",
      styleExamples: [{ at: 5, text: "Cisza.", kind: "tak", id: "e1" }],
      styleProfiles: [{ text: "Krótko.", name: "Mój", id: "p1" }],
    });
    expect(text).toBe(
      [
        "{",
        '  "format": "kalamo-style",',
        '  "styleProfiles": [',
        "    {",
        '      "id": "p1",',
        '      "name": "Mój",',
        '      "text": "Krótko."',
        "    }",
        "  ],",
        '  "styleExamples": [',
        "    {",
        '      "id": "e1",',
        '      "kind": "tak",',
        '      "text": "Cisza.",',
        '      "at": 5',
        "    }",
        "  ],",
        '  "activeStyle": "p1"',
        "}",
      ].join("\n"),
    );
    expect(parseLibraryText(text)).toEqual({
      styleProfiles: [{ id: "p1", name: "Mój", text: "Krótko." }],
      styleExamples: [{ id: "e1", kind: "tak", text: "Cisza.", at: 5 }],
      activeStyle: "p1",
    });
  });
});

describe("validating a library text", () => {
  const valid = { format: "kalamo-style", styleProfiles: [], styleExamples: [], activeStyle: null };
  it.each<[string, unknown, string]>([
    ["another format", { ...valid, format: "kalamo-project" }, NOT_A_LIBRARY],
    ["no format", { styleProfiles: [], styleExamples: [] }, NOT_A_LIBRARY],
    ["descriptions not a list", { ...valid, styleProfiles: {} }, NOT_A_LIBRARY],
    ["examples missing", { format: "kalamo-style", styleProfiles: [] }, NOT_A_LIBRARY],
    ["a list, not an object", [valid], NOT_A_LIBRARY],
    ["a description without a name", { ...valid, styleProfiles: [{ id: "a", text: "t" }] }, BAD_LIBRARY_DATA],
    ["a description with a numeric id", { ...valid, styleProfiles: [{ id: 1, name: "n", text: "t" }] }, BAD_LIBRARY_DATA],
    ["an example of another kind", { ...valid, styleExamples: [{ id: "e", kind: "moze", text: "t", at: 1 }] }, BAD_LIBRARY_DATA],
    ["an example without text", { ...valid, styleExamples: [{ id: "e", kind: "nie", at: 1 }] }, BAD_LIBRARY_DATA],
  ])("refuses %s", (_, data, message) => {
    expect(() => parseLibraryText(JSON.stringify(data))).toThrow(message);
  });

  it("refuses text that is not JSON with the parser's own message", () => {
    let parserMessage = "";
    try {
      JSON.parse("{nie");
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    expect(() => parseLibraryText("{nie")).toThrow(parserMessage);
  });
});

describe("merging an imported library", () => {
  const current = library({
    styleProfiles: [{ id: "p1", name: "Mój", text: "Krótko." }],
    styleExamples: [example("tak", "Cisza.")],
    activeStyle: "p1",
  });
  const imported = library({
    styleProfiles: [
      { id: "x1", name: "Mój", text: "Krótko." },
      { id: "x2", name: "Mój", text: "Inaczej." },
    ],
    styleExamples: [example("tak", "Cisza."), example("nie", "Cisza."), example("tak", "Hałas.")],
    activeStyle: "x2",
  });

  it("adds only what is new, under fresh ids and the import time, and keeps the active description", () => {
    const merged = mergeLibrary(current, imported, 1000);
    expect(merged.styleProfiles.map((p) => [p.name, p.text])).toEqual([
      ["Mój", "Krótko."],
      ["Mój", "Inaczej."],
    ]);
    expect(merged.styleProfiles[0]!.id).toBe("p1");
    expect(merged.styleProfiles[1]!.id).not.toBe("x2");
    expect(merged.styleExamples.map((e) => [e.kind, e.text, e.at])).toEqual([
      ["tak", "Cisza.", 1],
      ["nie", "Cisza.", 1000],
      ["tak", "Hałas.", 1000],
    ]);
    expect(merged.activeStyle).toBe("p1");
  });

  it.each<[string, StyleLibrary, (merged: StyleLibrary) => string | null]>([
    ["with none active, the first merged description becomes active", imported, (m) => m.styleProfiles[0]!.id],
    ["with no descriptions at all, none is active", library({ activeStyle: "x2" }), () => null],
  ])("%s", (_, incoming, expected) => {
    const merged = mergeLibrary(library(), incoming);
    expect(merged.activeStyle).toBe(expected(merged));
  });

  it("imports the same file twice without adding anything the second time", () => {
    const text = libraryText(imported);
    importLibraryText(text);
    const once = libraryText();
    importLibraryText(text);
    expect(libraryText()).toBe(once);
    expect(aiSettings().styleProfiles).toHaveLength(2);
    expect(aiSettings().styleExamples).toHaveLength(3);
  });

  it("changes nothing when the text is refused", () => {
    addStyleProfile("Mój", "Krótko.");
    const before = libraryText();
    expect(() => importLibraryText(JSON.stringify({ format: "kalamo-style", styleProfiles: [], styleExamples: [{ kind: "x", text: "t" }] }))).toThrow(
      BAD_LIBRARY_DATA,
    );
    expect(libraryText()).toBe(before);
  });
});

describe("the style block", () => {
  it.each<[string, StyleLibrary, string]>([
    ["is empty for an empty library", library(), ""],
    [
      "holds the trimmed active description alone",
      library({ styleProfiles: [{ id: "a", name: "A", text: "  Krótkie zdania.\n" }], activeStyle: "a" }),
      "Styl autora:\nKrótkie zdania.",
    ],
    [
      "skips a blank description and an active id that is gone",
      library({ styleProfiles: [{ id: "a", name: "A", text: "  " }], activeStyle: "a", styleExamples: [example("nie", "Zło.")] }),
      "Fragmenty, które autor oznaczył „tego stylu chcę unikać”:\n— Zło.",
    ],
    [
      "takes the last three “tak” and the last two “nie”, oldest first",
      library({
        styleProfiles: [{ id: "a", name: "A", text: "Opis." }, { id: "b", name: "B", text: "Inny." }],
        activeStyle: "b",
        styleExamples: [example("tak", "T1"), example("nie", "N1"), example("tak", "T2"), example("nie", "N2"), example("tak", "T3"), example("nie", "N3"), example("tak", "T4")],
      }),
      "Styl autora:\nInny.\n\n" +
        "Fragmenty, które autor oznaczył „tak chcę pisać”:\n— T2\n— T3\n— T4\n\n" +
        "Fragmenty, które autor oznaczył „tego stylu chcę unikać”:\n— N2\n— N3",
    ],
    ["cuts each example to 120 words", library({ styleExamples: [example("tak", words(130))] }), `Fragmenty, które autor oznaczył „tak chcę pisać”:\n— ${words(120)}…`],
  ])("%s", (_, lib, expected) => {
    expect(buildStyleBlock(lib)).toBe(expected);
  });

  it("stores a 400-word example as 300 words and cuts it again to 120 in the block", () => {
    addStyleExample("tak", words(400), 77);
    const [stored] = aiSettings().styleExamples;
    expect(stored).toMatchObject({ kind: "tak", text: `${words(300)}…`, at: 77 });
    expect(stored!.id).toMatch(/^[0-9A-HJKMNP-TV-Z]{26}$/);
    expect(styleBlock()).toBe(`Fragmenty, które autor oznaczył „tak chcę pisać”:\n— ${words(120)}…`);
  });

  it("after the active description is deleted holds only the examples", () => {
    const id = addStyleProfile("Mój", "Ironiczny narrator.");
    addStyleExample("nie", "Przymiotniki.");
    expect(aiSettings().activeStyle).toBe(id);
    expect(styleBlock()).toContain("Styl autora:\nIroniczny narrator.");
    removeStyleProfile(id);
    expect(aiSettings().activeStyle).toBeNull();
    expect(styleBlock()).toBe("Fragmenty, które autor oznaczył „tego stylu chcę unikać”:\n— Przymiotniki.");
  });

  it("removing an example takes only that one, and removing an inactive description keeps the active one", () => {
    updateAiSettings({ styleExamples: [example("tak", "A"), example("tak", "B")] });
    removeStyleExample("tak-A");
    expect(aiSettings().styleExamples.map((e) => e.text)).toEqual(["B"]);
    const first = addStyleProfile("1", "x");
    const second = addStyleProfile("2", "y");
    removeStyleProfile(first);
    expect(aiSettings().activeStyle).toBe(second);
  });
});
