import { Parser, type Node as MdNode } from "commonmark";
import { describe, expect, test } from "vitest";
import { isChapterLine, isSceneSeparator } from "./import_builder";
import { markdownInline } from "./markdown_inline";
import { importSummary, markdownSampleText, parseTextFile, readSampleText } from "./text_import_read";
import { marked, shape } from "./import_test_kit";

describe("recognisers", () => {
  test.each([
    ["* * *", true],
    ["  *\t*  * ", true],
    ["*****", true],
    ["#", true],
    ["⁂", true],
    ["---", true],
    ["------", true],
    ["~~~", true],
    ["§", true],
    ["**", false],
    ["* * * *", false],
    ["--", false],
    ["##", false],
    ["* * * koniec", false],
  ])("separator %j → %s", (line, expected) => {
    expect(isSceneSeparator(line)).toBe(expected);
  });

  test.each([
    ["Rozdział 3. Powrót", true],
    ["ROZDZIAŁ PIERWSZY", true],
    ["  rozdzial 2", true],
    ["Rozdz. 4", true],
    ["Chapter One", true],
    ["Część II", true],
    ["czesc druga", true],
    ["Prolog", true],
    ["Epilog:", true],
    ["Prolog.", true],
    ["Rozdziały były długie", false],
    ["Prologue", false],
    ["Epilogiem było milczenie", false],
    ["W rozdziale trzecim", false],
  ])("chapter line %j → %s", (line, expected) => {
    expect(isChapterLine(line)).toBe(expected);
  });

  test("a chapter line is shorter than 80 characters", () => {
    expect(isChapterLine("Rozdział " + "x".repeat(70))).toBe(true);
    expect(isChapterLine("Rozdział " + "x".repeat(71))).toBe(false);
    expect(shape(parseTextFile("Rozdział " + "x".repeat(71) + "\nTekst.", false))).toEqual([
      ["", ["Rozdział " + "x".repeat(71) + "\n\nTekst."]],
    ]);
  });
});

describe("plain text", () => {
  test.each<[string, string, [string, string[]][]]>([
    [
      "one paragraph per line, no blank lines",
      "Pierwszy akapit.\nDrugi akapit.\nTrzeci akapit.",
      [["", ["Pierwszy akapit.\n\nDrugi akapit.\n\nTrzeci akapit."]]],
    ],
    [
      "a final line break keeps line mode",
      "A\nB\nC\n",
      [["", ["A\n\nB\n\nC"]]],
    ],
    [
      "blank lines at both ends and CR LF keep line mode",
      "\r\n\r\nA\r\nB\r\nC\r\n\r\n\r\n",
      [["", ["A\n\nB\n\nC"]]],
    ],
    [
      "wrapped lines with blank lines between paragraphs are joined",
      "Ala ma\nkota, a kot\nma Alę.\n\nDrugi  akapit\tzawinięty\nw dwie linie.\n",
      [["", ["Ala ma kota, a kot ma Alę.\n\nDrugi akapit zawinięty w dwie linie."]]],
    ],
    [
      "lone CR breaks lines",
      "A\rB\r\rC",
      [["", ["A B\n\nC"]]],
    ],
    [
      "a leading separator makes no empty scene, two in a row make one break",
      "* * *\nPierwsza.\n***\n\n⁂\nDruga.",
      [["", ["Pierwsza.", "Druga."]]],
    ],
    [
      "chapter lines start chapters titled with the whole line",
      "Wstęp przed rozdziałami.\nRozdział 1. Wyjazd\nJechali.\n#\nStali.\nRozdział 2\nWrócili.",
      [
        ["", ["Wstęp przed rozdziałami."]],
        ["Rozdział 1. Wyjazd", ["Jechali.", "Stali."]],
        ["Rozdział 2", ["Wrócili."]],
      ],
    ],
    [
      "a chapter without text keeps its title, an untitled one without text goes",
      "Prolog\nRozdział 1\nTekst.",
      [
        ["Prolog", []],
        ["Rozdział 1", ["Tekst."]],
      ],
    ],
    [
      "Markdown markers are text in a plain file",
      "# Tytuł\n**gruby** i *pochyły*",
      [["", ["# Tytuł\n\n**gruby** i *pochyły*"]]],
    ],
    ["only white space", " \n\t\n \n", []],
    [
      "a BOM left in the text never reaches a title",
      "\uFEFFRozdział 1\nTekst.",
      [["Rozdział 1", ["Tekst."]]],
    ],
    [
      "no-break spaces stay",
      "w\u00a0domu  i\u00a0tu\n\nkoniec",
      [["", ["w\u00a0domu i\u00a0tu\n\nkoniec"]]],
    ],
  ])("%s", (_name, text, expected) => {
    expect(shape(parseTextFile(text, false))).toEqual(expected);
  });

  test("plain paragraphs are single unmarked text nodes", () => {
    const scene = parseTextFile("*Ala* ma **kota**.", false).chapters[0].scenes[0];
    expect(scene.doc).toEqual({
      type: "doc",
      content: [{ type: "paragraph", content: [{ type: "text", text: "*Ala* ma **kota**." }] }],
    });
  });

  test("ten lines with one blank is paragraph mode, with none line mode", () => {
    const nine = Array.from({ length: 9 }, (_, i) => `Linia ${i + 1}`);
    const withBlank = [...nine.slice(0, 5), "", ...nine.slice(5)].join("\n");
    expect(parseTextFile(withBlank, false).chapters[0].scenes[0].text.split("\n\n")).toHaveLength(2);
    const twenty = Array.from({ length: 20 }, (_, i) => `Linia ${i + 1}`);
    const oneInTwentyOne = [...twenty.slice(0, 10), "", ...twenty.slice(10)].join("\n");
    expect(parseTextFile(oneInTwentyOne, false).chapters[0].scenes[0].text.split("\n\n")).toHaveLength(20);
  });
});

describe("Markdown", () => {
  test.each<[string, string, [string, string[]][]]>([
    [
      "headings of one to three # start chapters; four # is a paragraph",
      "# Pierwszy\nTekst.\n\n## Drugi ##\n\n#### Nie nagłówek\n\n### *Trzeci*\nKoniec.",
      [
        ["Pierwszy", ["Tekst."]],
        ["Drugi", ["#### Nie nagłówek"]],
        ["Trzeci", ["Koniec."]],
      ],
    ],
    [
      "a chapter line is an ordinary paragraph",
      "Rozdział 3. Powrót\n\nTekst.",
      [["", ["Rozdział 3. Powrót\n\nTekst."]]],
    ],
    [
      "escaped separators separate, other escaped lines are text",
      "Raz.\n\n\\*\\*\\*\n\nDwa.\n\n\\* \\* \\*\n\nTrzy.\n\n\\# nie nagłówek",
      [["", ["Raz.", "Dwa.", "Trzy.\n\n# nie nagłówek"]]],
    ],
    [
      "always paragraph mode: lines join",
      "Ala\nma\nkota.",
      [["", ["Ala ma kota."]]],
    ],
    [
      "escapes in titles are read",
      "# Rozdział 1\\. Start\nTekst.",
      [["Rozdział 1. Start", ["Tekst."]]],
    ],
  ])("%s", (_name, text, expected) => {
    expect(shape(parseTextFile(text, true))).toEqual(expected);
  });

  test.each([
    ["**gruby** i *pochyły* i _też_", "<b>gruby</b> i <i>pochyły</i> i <i>też</i>"],
    ["***oba*** razem", "<b><i>oba</i></b> razem"],
    ["*pochyły **i gruby** w środku*", "<i>pochyły </i><b><i>i gruby</i></b><i> w środku</i>"],
    ["**gruby *i pochyły* w środku**", "<b>gruby </b><b><i>i pochyły</i></b><b> w środku</b>"],
    ["\\*nie\\* i \\_nie\\_", "*nie* i _nie_"],
    ["1\\. nie lista, \\\\ ukośnik, \\ą zostaje", "1. nie lista, \\ ukośnik, \\ą zostaje"],
    ["snake_case_name zostaje", "snake_case_name zostaje"],
    ["2 * 3 * 4", "2 * 3 * 4"],
    ["**niedomknięty", "**niedomknięty"],
    ["*a **b* c**", "<i>a b c</i>"],
    ["„*cytat*”", "„<i>cytat</i>”"],
    ["*foo**bar**baz*", "<i>foo</i><b><i>bar</i></b><i>baz</i>"],
  ])("emphasis %j", (source, expected) => {
    const [paragraph] = parseTextFile(source, true).chapters[0].scenes[0].doc.content!;
    expect(marked(paragraph)).toBe(expected);
  });

  // The same cases, and some harder ones, against the reference reader.
  function reference(source: string): string {
    const out: string[] = [];
    const walk = (node: MdNode | null, marks: string[]) => {
      for (let n = node; n; n = n.next) {
        if (n.type === "text") {
          let t = n.literal ?? "";
          if (marks.includes("emph")) t = `<i>${t}</i>`;
          if (marks.includes("strong")) t = `<b>${t}</b>`;
          out.push(t);
        } else walk(n.firstChild, n.type === "emph" || n.type === "strong" ? [...marks, n.type] : marks);
      }
    };
    walk(new Parser().parse(source).firstChild, []);
    return out.join("").replace(/<\/(b|i)><\1>/g, "").replace(/<\/i><\/b><b><i>/g, "");
  }
  function ours(source: string): string {
    return markdownInline(source)
      .map((n) => {
        if (n.type !== "text") return "⏎";
        let t = n.text;
        const marks = (n.marks ?? []).map((m) => m.type);
        if (marks.includes("italic")) t = `<i>${t}</i>`;
        if (marks.includes("bold")) t = `<b>${t}</b>`;
        return t;
      })
      .join("")
      .replace(/<\/(b|i)><\1>/g, "")
      .replace(/<\/i><\/b><b><i>/g, "");
  }
  test.each([
    "***a** b*",
    "***a* b**",
    "**a *b* c**",
    "*a **b** c*",
    "_a __b__ c_",
    "__a _b_ c__",
    "*(*foo*)*",
    "**foo*bar**",
    "*foo _bar* baz_",
    "_foo_bar_baz_",
    "foo*bar*",
    "foo_bar_",
    "*foo**bar*",
    "****gruby****",
    "*a* **b** ***c***",
    "Zdanie z \\*gwiazdką\\* i *kursywą*.",
    "ż*ółw*",
    "„**Uwaga!**” — rzekł.",
  ])("as CommonMark: %j", (source) => {
    expect(ours(source)).toBe(reference(source));
  });
});

describe("summary", () => {
  test("counts chapters, scenes and the words of every paragraph", () => {
    const result = parseTextFile("Rozdział 1\nAla ma kota.\n***\nKot ma Alę.\nRozdział 2\nKoniec, kropka.\nPrzypis — i już.", false);
    expect(importSummary(result)).toEqual({ chapters: 2, scenes: 3, words: 11 });
    expect(importSummary({ chapters: [] })).toEqual({ chapters: 0, scenes: 0, words: 0 });
  });
});

describe("samples", () => {
  test("Markdown samples lose heading markers and emphasis wrappers", () => {
    expect(markdownSampleText("# Tytuł\n## Pod\nTo **gruby**, _pochyły_ i *też*.\n#bez spacji")).toBe(
      "Tytuł\nPod\nTo gruby, pochyły i też.\nbez spacji",
    );
  });

  test.each<[string, Uint8Array<ArrayBuffer>, string]>([
    ["notes.md", new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode("# Ż\n*ółw*")]), "Ż\nółw"],
    ["notes.txt", new Uint8Array([0x9c, 0x6c, 0xb9, 0x73, 0x6b]), "śląsk"],
    ["NOTES.TXT", new Uint8Array([0xff, 0xfe, 0x7c, 0x01, 0x0a, 0x00]), "ż\n"],
  ])("%s is decoded", async (name, bytes, expected) => {
    expect(await readSampleText(new File([bytes], name))).toBe(expected);
  });
});
