import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Parser, type Node as MdNode } from "commonmark";
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { DocJSON } from "../doc/doc";
import { bold, br, comment, doc, hr, li, mention, p, quote, t, ul } from "../doc/test_docs";
import { host } from "../host/api";
import { rejection, useTestHost } from "../test/harness";
import { getState } from "../data/app_state";
import { exportManuscript, writeFailureText, type ManuscriptFormat } from "./export_manuscript";
import { planSequence } from "./export_sequence";
import { titleOf, writeBook, type FixtureNode } from "./export_fixture";

const current = useTestHost();

const italic = { type: "italic" };
const underline = { type: "underline" };
const strike = { type: "strike" };
const text1 = (s: string) => doc(p(t(s)));

async function exported(format: ManuscriptFormat, options: { rootId?: string | null; sceneTitles?: boolean; author?: string } = {}) {
  const path = join(current().dataDir, `eksport.${format}`);
  await exportManuscript(path, format, { rootId: options.rootId ?? null, sceneTitles: options.sceneTitles ?? false }, titleOf, {
    author: options.author,
  });
  return path;
}
const exportedText = async (format: "txt" | "md", options: { rootId?: string | null; sceneTitles?: boolean } = {}) =>
  readFileSync(await exported(format, options), "utf8");

function unzipped(path: string): Record<string, string> {
  const files = unzipSync(new Uint8Array(readFileSync(path)));
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, strFromU8(bytes)]));
}

const journeyBook: FixtureNode[] = [
  {
    id: "A",
    kind: "act",
    title: "Początek",
    children: [{ id: "C", kind: "chapter", title: "Wyjazd", children: [{ id: "S1", kind: "scene", title: "Pierwsza", doc: text1("Raz.") }, { id: "S2", kind: "scene", title: "Druga", doc: text1("Dwa.") }] }],
  },
];

// Two acts of two chapters, a chapter outside acts, an empty act and trashed nodes.
const bigBook: FixtureNode[] = [
  {
    id: "A1",
    kind: "act",
    title: "Wiosna",
    children: [
      { id: "C1", kind: "chapter", title: "Jeden", children: [{ id: "s1", kind: "scene", doc: text1("a") }, { id: "s2", kind: "scene", doc: text1("b") }] },
      { id: "C2", kind: "chapter", title: "Dwa", children: [{ id: "s3", kind: "scene", doc: text1("c") }, { id: "sx", kind: "scene", trashed: true, doc: text1("kosz") }] },
    ],
  },
  { id: "Cx", kind: "chapter", title: "Wyrzucony", trashed: true, children: [{ id: "s9", kind: "scene", doc: text1("nie") }] },
  { id: "A2", kind: "act", title: "Lato", children: [{ id: "C3", kind: "chapter", title: "Trzy", children: [{ id: "s4", kind: "scene", doc: text1("d") }] }, { id: "C4", kind: "chapter", title: "", children: [] }] },
  { id: "C5", kind: "chapter", title: "Poza", children: [{ id: "s5", kind: "scene", doc: text1("e") }] },
  { id: "A3", kind: "act", title: "Pusty", children: [{ id: "C6", kind: "chapter", trashed: true }] },
];

describe("export sequence", () => {
  it("gives the act's title to its first child only, keeps an act without live children, skips the trash", async () => {
    await writeBook("Rok", bigBook);
    const plan = planSequence(getState().nodes, null, titleOf).map((e) => [e.actTitle, e.chapterTitle, e.scenes.map((s) => s.id).join(",")]);
    expect(plan).toEqual([
      ["Wiosna", "Jeden", "s1,s2"],
      [null, "Dwa", "s3"],
      ["Lato", "Trzy", "s4"],
      [null, "Rozdział 4", ""],
      [null, "Poza", "s5"],
      ["Pusty", null, ""],
    ]);
    expect(planSequence(getState().nodes, "s3", titleOf)).toEqual([
      { actTitle: null, chapterTitle: null, actId: null, chapterId: null, scenes: [{ id: "s3", title: "s3" }] },
    ]);
    expect(planSequence(getState().nodes, "C2", titleOf).map((e) => [e.actTitle, e.chapterTitle])).toEqual([[null, "Dwa"]]);
  });

  it("writes the two-act book as text with headings where the book's structure changes", async () => {
    await writeBook("Rok", bigBook);
    expect(await exportedText("txt")).toBe("WIOSNA\n\nJeden\n\na\n\n* * *\n\nb\n\nDwa\n\nc\n\nLATO\n\nTrzy\n\nd\n\nRozdział 4\n\nPoza\n\ne\n\nPUSTY\n");
  });

  it("reports each entry built, then the writing", async () => {
    await writeBook("Rok", bigBook);
    const seen: string[] = [];
    const path = join(current().dataDir, "rok.docx");
    await exportManuscript(path, "docx", { rootId: null, sceneTitles: false }, titleOf, {
      onProgress: (p) => seen.push(p.step === "build" ? `${p.done}/${p.total}` : p.step),
    });
    expect(seen).toEqual(["1/6", "2/6", "3/6", "4/6", "5/6", "6/6", "write"]);
  });

  it("stops on a stored text that is not JSON, naming the scene, and writes nothing", async () => {
    await writeBook("Rok", [{ id: "C", kind: "chapter", children: [{ id: "S", kind: "scene", title: "Zepsuta", doc: '{"type":"doc","content":[' }] }]);
    const path = join(current().dataDir, "nic.txt");
    const error = await rejection(exportManuscript(path, "txt", { rootId: null, sceneTitles: false }, titleOf));
    expect(error).toBe("Nie udało się odczytać tekstu sceny „Zepsuta”: zapis nie jest poprawnym dokumentem JSON. Eksport przerwano.");
    expect(existsSync(path)).toBe(false);
  });
});

describe("a book longer than one read of scenes", () => {
  // Three chapters of 150 scenes: the rows come in several reads, the next asked for while one is written.
  const longBook = (broken?: string): FixtureNode[] =>
    [0, 1, 2].map((c) => ({
      id: `C${c}`,
      kind: "chapter" as const,
      title: `Rozdział ${c}`,
      children: Array.from({ length: 150 }, (_, j) => {
        const id = `s${c}-${j}`;
        const doc = id === broken ? '{"type":"doc"' : id === "s1-77" ? undefined : text1(`Scena ${id}.`);
        return { id, kind: "scene" as const, title: id, doc };
      }),
    }));

  it("writes every saved scene once, in reading order", async () => {
    await writeBook("Długa", longBook());
    const order = planSequence(getState().nodes, null, titleOf).flatMap((e) => e.scenes.map((s) => s.id));
    expect(order).toHaveLength(450);
    const written = (await exportedText("txt")).split("\n").filter((line) => line.startsWith("Scena "));
    expect(written).toEqual(order.filter((id) => id !== "s1-77").map((id) => `Scena ${id}.`));
  });

  it.each(["s0-3", "s2-140"])("stops at a broken stored text in any read (%s) and writes nothing", async (broken) => {
    await writeBook("Długa", longBook(broken));
    const path = join(current().dataDir, "nic.docx");
    const error = await rejection(exportManuscript(path, "docx", { rootId: null, sceneTitles: false }, titleOf));
    expect(error).toBe(`Nie udało się odczytać tekstu sceny „${broken}”: zapis nie jest poprawnym dokumentem JSON. Eksport przerwano.`);
    expect(existsSync(path)).toBe(false);
  });
});

describe("text and Markdown", () => {
  it.each([
    ["txt", false, "POCZĄTEK\n\nWyjazd\n\nRaz.\n\n* * *\n\nDwa.\n"],
    ["md", false, "# Początek\n\n## Wyjazd\n\nRaz.\n\n\\* \\* \\*\n\nDwa.\n"],
    ["md", true, "# Początek\n\n## Wyjazd\n\n### Pierwsza\n\nRaz.\n\n### Druga\n\nDwa.\n"],
    ["txt", true, "POCZĄTEK\n\nWyjazd\n\nPierwsza\n\nRaz.\n\nDruga\n\nDwa.\n"],
  ] as const)("writes the small book as %s (scene titles %s)", async (format, sceneTitles, expected) => {
    await writeBook("Podróż", journeyBook);
    expect(await exportedText(format, { sceneTitles })).toBe(expected);
  });

  it("gives an unsaved scene only its title or separator, a mention its card's current name", async () => {
    await writeBook(
      "Podróż",
      [
        {
          id: "C",
          kind: "chapter",
          title: "R",
          children: [
            { id: "S1", kind: "scene", title: "Pusta" },
            { id: "S2", kind: "scene", title: "Druga", doc: doc(p(mention("K1", "stara"), t(", "), mention("K2", "Etykieta"), t(", "), mention("K3"), t("."))) },
            { id: "S3", kind: "scene", title: "Nowa" },
          ],
        },
      ],
      [{ id: "K1", name: "  Anna Nowak ", trashed: true }, { id: "K3", name: "   " }],
    );
    expect(await exportedText("txt")).toBe("R\n\n* * *\n\nAnna Nowak, Etykieta, .\n\n* * *\n");
    expect(await exportedText("txt", { sceneTitles: true })).toBe("R\n\nPusta\n\nDruga\n\nAnna Nowak, Etykieta, .\n\nNowa\n");
  });

  it("renders blocks with their prefixes, unknown nodes through their children, other marks leaving no trace", async () => {
    const scene: DocJSON = doc(
      p(t("Szli "), t("przez", comment("k1")), t(" las."), br, t("Dalej.")),
      quote(p(t("Cytat.")), p(t("Drugi."))),
      ul(li(p(t("jabłko"))), li(p(t("gruszka")))),
      { type: "orderedList", attrs: { start: 3 }, content: [li(p(t("trzy"))), li(p(t("cztery")))] },
      hr,
      { type: "callout", attrs: { x: 1 }, content: [p(t("W ramce "), { type: "footnote", content: [t("i przypis")] })] },
    );
    await writeBook("", [{ id: "C", kind: "chapter", title: "R", children: [{ id: "S", kind: "scene", doc: scene }] }]);
    expect(await exportedText("txt")).toBe(
      "R\n\nSzli przez las.\nDalej.\n\n    Cytat.\n\n    Drugi.\n\n- jabłko\n\n- gruszka\n\n3. trzy\n\n4. cztery\n\n* * *\n\nW ramce i przypis\n",
    );
    expect(await exportedText("md")).toBe(
      "## R\n\nSzli przez las.  \nDalej.\n\n> Cytat.\n\n> Drugi.\n\n- jabłko\n\n- gruszka\n\n3. trzy\n\n4. cztery\n\n\\* \\* \\*\n\nW ramce i przypis\n",
    );
  });

  it.each([
    ["one bold-italic run", [t("słowo", bold, italic)], "***słowo***"],
    ["italic split by a comment", [t("Szli ", italic), t("przez", italic, comment("k")), t(" las", italic)], "*Szli przez las*"],
    ["edge spaces outside", [t("tak ", italic), t("dalej")], "*tak* dalej"],
    ["bold inside italic", [t("a ", italic), t("b", italic, bold), t(" c", italic)], "*a **b** c*"],
    ["strike, underline dropped", [t("x", strike), t(" y", underline)], "~~x~~ y"],
    ["a list marker at a line start", [t("- Nie wiem")], "\\- Nie wiem"],
    ["a number at a line start and not elsewhere", [t("1984. rok, a 2. nie")], "1984\\. rok, a 2. nie"],
    ["a heading marker, and after a break", [t("# tytuł"), br, t("> cytat"), br, t("+ plus")], "\\# tytuł  \n\\> cytat  \n\\+ plus"],
    ["emphasis at the start needs no escape", [t("- Nie", italic)], "*- Nie*"],
  ])("Markdown: %s", async (_, inline, expected) => {
    await writeBook("", [{ id: "C", kind: "chapter", title: "R", children: [{ id: "S", kind: "scene", doc: doc(p(...inline)) }] }]);
    expect(await exportedText("md")).toBe(`## R\n\n${expected}\n`);
  });

  it("reads back in a Markdown parser as one emphasis, a plain paragraph and a list from 3", async () => {
    const scene = doc(
      p(t("Szli ", italic), t("przez", italic, comment("k")), t(" las", italic), t(".")),
      p(t("- Nie wiem")),
      p(t("1984. rok")),
      { type: "orderedList", attrs: { start: 3 }, content: [li(p(t("trzy"))), li(p(t("cztery")))] },
    );
    await writeBook("", [{ id: "C", kind: "chapter", title: "R", children: [{ id: "S", kind: "scene", doc: scene }] }]);
    const tree = new Parser().parse(await exportedText("md"));
    const found: Array<[string, string]> = [];
    const walker = tree.walker();
    for (let ev = walker.next(); ev; ev = walker.next()) {
      const node: MdNode = ev.node;
      if (!ev.entering) continue;
      if (node.type === "emph") found.push(["emph", textOf(node)]);
      if (node.type === "list") found.push(["list", `${node.listType} ${node.listStart}`]);
      if (node.type === "paragraph" && node.parent?.type === "document") found.push(["p", textOf(node)]);
    }
    expect(found).toEqual([
      ["p", "Szli przez las."],
      ["emph", "Szli przez las"],
      ["p", "- Nie wiem"],
      ["p", "1984. rok"],
      ["list", "ordered 3"],
    ]);
  });
});

function textOf(node: MdNode): string {
  let out = "";
  for (let child = node.firstChild; child; child = child.next) out += child.literal ?? textOf(child);
  return out;
}

describe("Word document", () => {
  it("has the fixed properties, styles, page and the headings, a new page at each act and each chapter outside acts", async () => {
    await writeBook("Rok", bigBook);
    const files = unzipped(await exported("docx"));
    expect(Object.keys(files).filter((n) => /comment/i.test(n))).toEqual([]);
    expect(files["docProps/core.xml"]).toContain("<dc:title>Rok</dc:title>");
    expect(files["docProps/core.xml"]).toContain("<dc:creator>Kalamo</dc:creator>");
    const styles = files["word/styles.xml"]!;
    expect(styles).toMatch(/<w:docDefaults>.*<w:rFonts w:ascii="Times New Roman".*<w:sz w:val="24"\/>.*<w:spacing w:line="360"\/>/s);
    expect(styles).toMatch(/<w:style w:type="paragraph" w:styleId="Heading1">.*?<w:name w:val="Heading 1"\/>.*?<w:outlineLvl w:val="0"\/>/s);
    expect(styles).toMatch(/<w:style w:type="paragraph" w:styleId="Heading2">.*?<w:name w:val="Heading 2"\/>.*?<w:outlineLvl w:val="1"\/>/s);
    const body = files["word/document.xml"]!;
    expect(body).toMatch(/<w:pgSz w:w="11906" w:h="16838" w:orient="portrait"\/>/);
    expect(body).toMatch(/<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/);
    const paragraphs = [...body.matchAll(/<w:p>(.*?)<\/w:p>/gs)].map((m) => {
      const xml = m[1]!;
      const text = [...xml.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((x) => x[1]).join("");
      const style = /<w:pStyle w:val="(\w+)"\/>/.exec(xml)?.[1] ?? "";
      const size = /<w:sz w:val="(\d+)"\/>/.exec(xml)?.[1] ?? "";
      const spacing = style ? (/<w:spacing ([^/]*)\/>/.exec(xml)?.[1] ?? "") : "";
      return [style, xml.includes("<w:pageBreakBefore/>") ? "break" : "", size, text, spacing].join("|");
    });
    const heading = 'w:after="600" w:before="1200"';
    expect(paragraphs).toEqual([
      `Heading1||32|WIOSNA|${heading}`,
      'Heading2||28|Jeden|w:after="600"',
      "|||a|",
      "|||* * *|",
      "|||b|",
      `Heading2||28|Dwa|${heading}`,
      "|||c|",
      `Heading1|break|32|LATO|${heading}`,
      'Heading2||28|Trzy|w:after="600"',
      "|||d|",
      `Heading2||28|Rozdział 4|${heading}`,
      `Heading2|break|32|Poza|${heading}`,
      "|||e|",
      `Heading1|break|32|PUSTY|${heading}`,
    ]);
  });

  it("indents all but the first paragraph and those after a separator or quote, and carries the run marks", async () => {
    const scene = doc(
      p(t("pierwszy")),
      p(t("drugi")),
      hr,
      p(t("po kresce")),
      quote(p(t("cytat"))),
      p(t("po cytacie")),
      p(t("b", bold), t("i", italic), t("u", underline), t("s", strike), br, mention("K", "Jan")),
      { type: "orderedList", attrs: { start: 3 }, content: [li(p(t("trzy")))] },
      quote(ul(li(p(t("w cytacie"))))),
    );
    await writeBook("", [{ id: "C", kind: "chapter", title: "R", children: [{ id: "S", kind: "scene", title: "Tytuł", doc: scene }] }]);
    const files = unzipped(await exported("docx", { sceneTitles: true }));
    // A novel without a name has an empty title, not the stand-in the window shows.
    expect(files["docProps/core.xml"]).not.toMatch(/<dc:title>[^<]/);
    const body = files["word/document.xml"]!;
    const paragraphs = [...body.matchAll(/<w:p>(.*?)<\/w:p>/gs)].map((m) => m[1]!);
    const shape = paragraphs.map((xml) => {
      const text = [...xml.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((x) => x[1]).join("");
      const indent = /<w:ind [^>]*\/>/.exec(xml)?.[0] ?? "";
      return `${text}${indent}`;
    });
    expect(shape).toEqual([
      "R",
      "Tytuł",
      "pierwszy",
      'drugi<w:ind w:firstLine="567"/>',
      "* * *",
      "po kresce",
      'cytat<w:ind w:left="720" w:right="720"/>',
      "po cytacie",
      'biusJan<w:ind w:firstLine="567"/>',
      "3. trzy",
      '• w cytacie<w:ind w:left="720" w:right="720"/>',
    ]);
    expect(paragraphs[1]).toMatch(/<w:spacing w:after="240" w:before="360"\/>.*<w:b\/>/s);
    const runs = paragraphs[8]!;
    expect(runs).toMatch(/<w:b\/>.*<w:t[^>]*>b<\/w:t>/s);
    expect(runs).toMatch(/<w:i\/>.*<w:t[^>]*>i<\/w:t>/s);
    expect(runs).toMatch(/<w:u w:val="single"\/>.*<w:t[^>]*>u<\/w:t>/s);
    expect(runs).toMatch(/<w:strike\/>.*<w:t[^>]*>s<\/w:t>/s);
    expect(runs).toContain("<w:br/>");
    expect(paragraphs[4]).toMatch(/<w:jc w:val="center"\/>/);
  });
});

describe("e-book", () => {
  it("is a valid package: mimetype first and stored, metadata kept, nav nesting chapters under acts", async () => {
    await writeBook("Rok", bigBook);
    const path = await exported("epub", { author: "Autor Próbny" });
    const raw = new Uint8Array(readFileSync(path));
    // The first local header: stored (method 0) and named "mimetype".
    expect(raw[8]).toBe(0);
    expect(strFromU8(raw.subarray(30, 38))).toBe("mimetype");
    expect(strFromU8(raw.subarray(38, 58))).toBe("application/epub+zip");
    const files = unzipped(path);
    const opf = files["OEBPS/content.opf"]!;
    const id = /urn:uuid:([0-9a-f-]{36})/.exec(opf)?.[1];
    expect(id).toBeDefined();
    expect(opf).toContain('version="3.0"');
    expect(opf).toContain("<dc:title>Rok</dc:title>");
    expect(opf).toContain("<dc:creator>Autor Próbny</dc:creator>");
    expect(opf).toContain("<dc:language>pl</dc:language>");
    expect(opf).toMatch(/<meta property="dcterms:modified">\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ<\/meta>/);
    expect([...opf.matchAll(/<itemref idref="(\w+)"\/>/g)].map((m) => m[1])).toEqual(["spis", "t1", "t2", "t3", "t4", "t5", "t6"]);
    const nav = files["OEBPS/spis.xhtml"]!.replace(/\n/g, "");
    expect(nav).toContain(
      '<ol><li><a href="tekst-0001.xhtml">Wiosna</a><ol><li><a href="tekst-0001.xhtml#rozdzial">Jeden</a></li><li><a href="tekst-0002.xhtml">Dwa</a></li></ol></li>' +
        '<li><a href="tekst-0003.xhtml">Lato</a><ol><li><a href="tekst-0003.xhtml#rozdzial">Trzy</a></li><li><a href="tekst-0004.xhtml">Rozdział 4</a></li></ol></li>' +
        '<li><a href="tekst-0005.xhtml">Poza</a></li><li><a href="tekst-0006.xhtml">Pusty</a></li></ol>',
    );
    expect(files["OEBPS/tekst-0001.xhtml"]).toContain('<h1>WIOSNA</h1>\n<h2 id="rozdzial">Jeden</h2>\n<p class="first">a</p>\n<p class="sep">* * *</p>\n<p class="first">b</p>');
    expect(files["OEBPS/tekst-0005.xhtml"]).toContain("<h1>Poza</h1>");
    expect(await host.query("SELECT key, value FROM meta WHERE key IN ('author', 'epub_id') ORDER BY key")).toEqual([
      { key: "author", value: "Autor Próbny" },
      { key: "epub_id", value: id },
    ]);
    // A second export is the same book to a reader.
    expect(unzipped(await exported("epub"))["OEBPS/content.opf"]).toContain(`urn:uuid:${id}`);
  });

  it("escapes text, drops characters XML forbids, keeps marks, lists with their start and quotes", async () => {
    const scene = doc(
      p(t("A & B <c> \"d\"\u000B.")),
      p(t("e", italic), t("s", bold), t("u", underline), t("x", strike), br, t("dalej")),
      { type: "orderedList", attrs: { start: 3 }, content: [li(p(t("trzy")))] },
      quote(p(t("cytat"))),
    );
    await writeBook("", [{ id: "C", kind: "chapter", title: "<R>", children: [{ id: "S", kind: "scene", doc: scene }] }]);
    expect(unzipped(await exported("epub"))["OEBPS/content.opf"]).toContain("<dc:title>Bez tytułu</dc:title>");
    await host.exec([{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Noc & dzień')" }]);
    const files = unzipped(await exported("epub"));
    expect(files["OEBPS/content.opf"]).toContain("<dc:title>Noc &amp; dzień</dc:title>");
    expect(files["OEBPS/content.opf"]).not.toContain("dc:creator");
    const body = files["OEBPS/tekst-0001.xhtml"]!;
    expect(body).toContain('xml:lang="pl"');
    expect(body).toContain(
      '<h1>&lt;R&gt;</h1>\n<p class="first">A &amp; B &lt;c&gt; &quot;d&quot;.</p>\n<p><em>e</em><strong>s</strong><u>u</u><s>x</s><br/>dalej</p>\n<ol start="3">\n<li>\n<p>trzy</p>\n</li>\n</ol>\n<blockquote>\n<p>cytat</p>\n</blockquote>',
    );
  });
});

describe("failures", () => {
  it("names the file and says in Polish why it could not be written, leaving the old file", async () => {
    await writeBook("Rok", journeyBook);
    const missing = join(current().dataDir, "nie-ma", "ksiazka.txt");
    expect(await rejection(exportManuscript(missing, "txt", { rootId: null, sceneTitles: false }, titleOf))).toBe(
      "Nie udało się zapisać pliku „ksiazka.txt”: folder docelowy nie istnieje. Plik docelowy nie został zmieniony.",
    );
    const target = join(current().dataDir, "stary.md");
    writeFileSync(target, "stare");
    await exportManuscript(target, "md", { rootId: null, sceneTitles: false }, titleOf);
    expect(readFileSync(target, "utf8")).toContain("# Początek");
  });

  it.each([
    ["Permission denied", "brak uprawnień do zapisu w tym miejscu"],
    ["Operation not permitted", "brak uprawnień do zapisu w tym miejscu"],
    ["No space left on device", "brak miejsca na dysku"],
    ["Read-only file system", "nośnik jest tylko do odczytu"],
    ["File too large", "plik jest za duży dla tego nośnika"],
    ["Is a directory", "Is a directory"],
  ])("gives %s as „%s”", (system, reason) => {
    expect(writeFailureText("/x/a.docx", system)).toBe(`Nie udało się zapisać pliku „a.docx”: ${reason}. Plik docelowy nie został zmieniony.`);
  });
});
