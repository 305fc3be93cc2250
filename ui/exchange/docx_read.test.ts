// @vitest-environment jsdom
import { File as NodeFile } from "node:buffer";
import { randomBytes } from "node:crypto";
import { describe, expect, test } from "vitest";
import { parseDocxHtmlSliced } from "./parse_docx_html";
import { parseDocx, parseDocxHtml, readImportFile, readSampleText } from "./text_import_read";
import { marked, shape } from "./import_test_kit";
import { zip, type Entry } from "../test/zip_writer";

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const utf8 = (s: string) => new TextEncoder().encode(s);

// Paragraph builders for word/document.xml.
type Run = string | { b?: boolean; i?: boolean; t: string } | "<br>";
function runXml(r: Run): string {
  if (r === "<br>") return "<w:r><w:br/></w:r>";
  const { b, i, t } = typeof r === "string" ? { b: false, i: false, t: r } : r;
  const props = b || i ? `<w:rPr>${b ? "<w:b/>" : ""}${i ? "<w:i/>" : ""}</w:rPr>` : "";
  return `<w:r>${props}<w:t xml:space="preserve">${t}</w:t></w:r>`;
}
function p(runs: Run[], opts: { style?: string; level?: number } = {}): string {
  const numbering = opts.level === undefined ? "" : `<w:numPr><w:ilvl w:val="${opts.level}"/><w:numId w:val="1"/></w:numPr>`;
  const style = opts.style ? `<w:pStyle w:val="${opts.style}"/>` : "";
  return `<w:p><w:pPr>${style}${numbering}</w:pPr>${runs.map(runXml).join("")}</w:p>`;
}
function table(rows: string[][]): string {
  const cell = (t: string) => `<w:tc>${p([t])}</w:tc>`;
  return `<w:tbl>${rows.map((r) => `<w:tr>${r.map(cell).join("")}</w:tr>`).join("")}</w:tbl>`;
}

/** A small but real DOCX: styles with headings, bullet numbering in two levels. */
function docx(body: string, extra: Entry[] = [], options: { noDocument?: boolean } = {}): Uint8Array {
  const types = `<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>`;
  const rels = `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`;
  const docRels = `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/styles" Target="styles.xml"/><Relationship Id="rId2" Type="${REL}/numbering" Target="numbering.xml"/></Relationships>`;
  const styles = `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style><w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style></w:styles>`;
  const lvl = (n: number) => `<w:lvl w:ilvl="${n}"><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/></w:lvl>`;
  const numbering = `<?xml version="1.0" encoding="UTF-8"?><w:numbering xmlns:w="${W}"><w:abstractNum w:abstractNumId="0">${lvl(0)}${lvl(1)}</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>`;
  const document = `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}</w:body></w:document>`;
  return zip([
    { name: "[Content_Types].xml", data: utf8(types) },
    { name: "_rels/.rels", data: utf8(rels) },
    ...(options.noDocument
      ? []
      : [
          { name: "word/_rels/document.xml.rels", data: utf8(docRels) },
          { name: "word/styles.xml", data: utf8(styles) },
          { name: "word/numbering.xml", data: utf8(numbering) },
          { name: "word/document.xml", data: utf8(document) },
        ]),
    ...extra,
  ]);
}

// jsdom's File cannot give its bytes; Node's can, as the web view's does.
const file = (bytes: Uint8Array, name: string) => new NodeFile([bytes], name) as unknown as File;

describe("Word documents", () => {
  test("headings, bold chapter lines, separators, marks, line breaks, lists and tables", async () => {
    const body = [
      p(["Wstęp bez rozdziału."]),
      p(["Pierwszy"], { style: "Heading1" }),
      p(["Ala ", { i: true, t: "ma" }, " ", { b: true, t: "kota" }, " i ", { b: true, i: true, t: "psa" }, "."]),
      p(["Wiersz pierwszy", "<br>", "wiersz drugi"]),
      p(["* * *"]),
      p([""]),
      p(["Po przerwie."]),
      p([{ b: true, t: "Rozdział 2" }]),
      p(["Rozdział 2 był krótki, ale to zwykły akapit."]),
      p([{ b: true, t: "Rozdział" }, " 3 nie cały pogrubiony"]),
      p(["Owoce"], { level: 0 }),
      p(["jabłko"], { level: 1 }),
      p(["gruszka"], { level: 1 }),
      p(["Warzywa"], { level: 0 }),
      table([
        ["Imię", "Wiek"],
        ["Mira", "30"],
      ]),
    ].join("");
    const result = await parseDocx(docx(body));
    expect(shape(result)).toEqual([
      ["", ["Wstęp bez rozdziału."]],
      ["Pierwszy", ["Ala ma kota i psa.\n\nWiersz pierwszy\nwiersz drugi", "Po przerwie."]],
      [
        "Rozdział 2",
        [
          [
            "Rozdział 2 był krótki, ale to zwykły akapit.",
            "Rozdział 3 nie cały pogrubiony",
            "Owoce",
            "jabłko",
            "gruszka",
            "Warzywa",
            "Imię Wiek Mira 30",
          ].join("\n\n"),
        ],
      ],
    ]);
    const [marks, breaks] = result.chapters[1].scenes[0].doc.content!;
    expect(marked(marks)).toBe("Ala <i>ma</i> <b>kota</b> i <b><i>psa</i></b>.");
    expect(marked(breaks)).toBe("Wiersz pierwszy⏎wiersz drugi");
    expect(marked(result.chapters[2].scenes[0].doc.content![1])).toBe("<b>Rozdział</b> 3 nie cały pogrubiony");
  });

  test.each<[string, string, [string, string[]][]]>([
    [
      "a nested item is read once, in its own place",
      "<ul><li>Owoce<ul><li>jabłko<ol><li>antonówka</li></ol></li></ul></li><li>Warzywa</li></ul>",
      [["", ["Owoce\n\njabłko\n\nantonówka\n\nWarzywa"]]],
    ],
    [
      "cells, rows and paragraphs inside a table are apart",
      "<table><tr><th>Imię</th><th>Wiek</th></tr><tr><td><p>Mira</p><p>z Doliny</p></td><td>30</td></tr></table>",
      [["", ["Imię Wiek Mira z Doliny 30"]]],
    ],
    [
      "the note's link back leaves no arrow; its text comes once, after the body",
      '<p>Tekst<sup><a href="#footnote-1" id="footnote-ref-1">[1]</a></sup>.</p><ol><li id="footnote-1"><p>Przypis. <a href="#footnote-ref-1">↑</a></p></li></ol>',
      [["", ["Tekst[1].\n\nPrzypis."]]],
    ],
    [
      "separators alone in a paragraph, in any of their forms",
      "<p>Raz.</p><p>⁂</p><p>Dwa.</p><p>  #  </p><p>Trzy.</p><p>* * *</p><p>***</p><p>Cztery.</p>",
      [["", ["Raz.", "Dwa.", "Trzy.", "Cztery."]]],
    ],
    [
      "any heading level starts a chapter; b counts as bold",
      "<h3>Trzeci</h3><p>A.</p><p><b>Epilog</b></p><p>B.</p>",
      [
        ["Trzeci", ["A."]],
        ["Epilog", ["B."]],
      ],
    ],
    [
      "pictures and empty paragraphs leave nothing",
      '<p><img src=""></p><p></p><p>Tekst.</p><p><img src=""></p>',
      [["", ["Tekst."]]],
    ],
    [
      "white space collapses, no-break spaces stay",
      "<p>  Ala\t\tma \n kota w\u00a0domu  </p>",
      [["", ["Ala ma kota w\u00a0domu"]]],
    ],
  ])("%s", (_name, html, expected) => {
    expect(shape(parseDocxHtml(html))).toEqual(expected);
  });

  test("read in slices, a long document gives the same chapters and scenes", async () => {
    const blocks: string[] = [];
    for (let i = 0; i < 1500; i++) {
      if (i % 300 === 0) blocks.push(`<h2>Rozdział ${i / 300 + 1}</h2>`);
      blocks.push(i % 10 === 9 ? "<p>* * *</p>" : `<p>Akapit <em>${i}</em>.</p>`);
    }
    const html = blocks.join("");
    const whole = parseDocxHtml(html);
    expect(whole.chapters).toHaveLength(5);
    expect(whole.chapters.reduce((n, c) => n + c.scenes.length, 0)).toBe(150);
    expect(await parseDocxHtmlSliced(html)).toEqual(whole);
  });

  test("marks come from every element around a text", () => {
    const [paragraph] = parseDocxHtml("<p><strong>Gruby <em>i pochyły</em></strong> <i>tylko</i> <span>nic</span></p>")
      .chapters[0].scenes[0].doc.content!;
    expect(marked(paragraph)).toBe("<b>Gruby </b><b><i>i pochyły</i></b> <i>tylko</i> nic");
  });

  test("a document heavy with pictures imports its text", async () => {
    const picture = randomBytes(3 * 1024 * 1024);
    const bytes = docx(p(["Tekst przy obrazku."]), [
      { name: "word/media/image1.jpeg", data: picture, stored: true },
      { name: "word/media/image2.png", data: picture },
    ]);
    expect(shape(await readImportFile(file(bytes, "Obrazki.DOCX")))).toEqual([["", ["Tekst przy obrazku."]]]);
  });

  test("samples read a document's raw text", async () => {
    const text = await readSampleText(file(docx(p(["Pierwszy akapit."]) + p(["Drugi ", { b: true, t: "akapit" }])), "a.docx"));
    expect(text.trim().split(/\n+/)).toEqual(["Pierwszy akapit.", "Drugi akapit"]);
  });
});

describe("bad Word files", () => {
  const NOT_DOCX = /^To nie jest plik DOCX albo plik jest uszkodzony: ./;
  const SUSPICIOUS = /^Plik DOCX jest podejrzany: .* Nie otwieram go\.$/;
  const zeros = new Uint8Array(64 * 1024 * 1024);
  test.each<[string, () => Uint8Array, RegExp | string]>([
    ["text named .docx", () => utf8("Ala ma kota, ale to nie Word."), NOT_DOCX],
    ["a zip without a document", () => docx("", [], { noDocument: true }), "W pliku DOCX nie ma treści dokumentu."],
    ["an old binary document renamed", () => new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...new Array(600).fill(0)]), NOT_DOCX],
    ["a document without text", () => docx(p([""]) + p([" "])), "Nie znalazłem w pliku tekstu."],
    [
      "a part declaring gigabytes",
      () => docx(p(["x"]), [{ name: "word/media/image1.png", data: new Uint8Array(10), declaredSize: 0xc0000000 }]),
      SUSPICIOUS,
    ],
    ["a part inflating a thousandfold", () => docx(p(["x"]), [{ name: "word/bomb.xml", data: zeros }]), SUSPICIOUS],
    [
      "a part lying about its size",
      () => docx(p(["x"]), [{ name: "customXml/item1.xml", data: zeros.subarray(0, 8 * 1024 * 1024), declaredSize: 100 }]),
      SUSPICIOUS,
    ],
  ])("%s", async (_name, bytes, message) => {
    await expect(readImportFile(file(bytes(), "powieść.docx"))).rejects.toThrow(message);
  });

  test("a damaged zip directory is named as damage", async () => {
    const bytes = docx(p(["Tekst."]));
    const broken = bytes.slice();
    // The end record points at the directory; send it past the end.
    const view = new DataView(broken.buffer);
    view.setUint32(broken.length - 6, broken.length + 100, true);
    await expect(parseDocx(broken)).rejects.toThrow(NOT_DOCX);
  });
});

describe("text files by name", () => {
  test.each<[string, string, [string, string[]][]]>([
    ["notatki.md", "# Tytuł\n\n*Ala*", [["Tytuł", ["Ala"]]]],
    ["NOTATKI.MARKDOWN", "# Tytuł\n\n*Ala*", [["Tytuł", ["Ala"]]]],
    ["notatki.txt", "# Tytuł\n\n*Ala*", [["", ["# Tytuł\n\n*Ala*"]]]],
    ["notatki", "Rozdział 1\nAla", [["Rozdział 1", ["Ala"]]]],
  ])("%s", async (name, text, expected) => {
    expect(shape(await readImportFile(file(utf8(text), name)))).toEqual(expected);
  });

  test("an empty text file has no text", async () => {
    await expect(readImportFile(file(utf8("\n\n  \n"), "pusty.txt"))).rejects.toThrow("Nie znalazłem w pliku tekstu.");
  });
});
