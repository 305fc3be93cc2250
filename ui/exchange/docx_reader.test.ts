import * as mammothModule from "mammoth";
import { describe, expect, test } from "vitest";
import { docxToHtml, mammothOf, withoutLayout } from "./docx_reader";
import { checkZipBomb } from "./zip_check";
import { zip, type Entry } from "../test/zip_writer";

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const utf8 = (s: string) => new TextEncoder().encode(s);
const mammoth = mammothOf(mammothModule);
const load = () => Promise.resolve(mammoth);

// Paragraphs the way an office suite writes them: layout repeated on every one.
const layout = `<w:bidi w:val="0"/><w:spacing w:before="0" w:after="283"/><w:jc w:val="left"/><w:rPr></w:rPr>`;
const para = (style: string, runs: string) => `<w:p><w:pPr><w:pStyle w:val="${style}"/>${layout}</w:pPr>${runs}</w:p>`;
const run = (text: string, props = "") => `<w:r><w:rPr>${props}</w:rPr><w:t xml:space="preserve">${text}</w:t></w:r>`;

function officeDocx(body: string, stored = false): Uint8Array {
  const types = `<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>`;
  const rels = `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`;
  const docRels = `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/styles" Target="styles.xml"/><Relationship Id="rId2" Type="${REL}/footnotes" Target="footnotes.xml"/><Relationship Id="rId3" Type="${REL}/image" Target="media/image1.png"/></Relationships>`;
  const styles = `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style><w:style w:type="paragraph" w:styleId="Nagwek1"><w:name w:val="Nagłówek 1"/></w:style><w:style w:type="paragraph" w:styleId="TextBody"><w:name w:val="Body Text"/></w:style></w:styles>`;
  const footnotes = `<?xml version="1.0" encoding="UTF-8"?><w:footnotes xmlns:w="${W}"><w:footnote w:id="1">${para("TextBody", run("Przypis."))}</w:footnote></w:footnotes>`;
  const document = `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}</w:body></w:document>`;
  const entries: Entry[] = [
    { name: "[Content_Types].xml", data: utf8(types) },
    { name: "_rels/.rels", data: utf8(rels) },
    { name: "word/_rels/document.xml.rels", data: utf8(docRels) },
    { name: "word/styles.xml", data: utf8(styles) },
    { name: "word/footnotes.xml", data: utf8(footnotes) },
    { name: "word/document.xml", data: utf8(document) },
    { name: "word/media/image1.png", data: new Uint8Array([137, 80, 78, 71]) },
  ];
  return zip(stored ? entries.map((e) => ({ ...e, stored: true })) : entries);
}

const body = [
  para("Heading1", run("Rozdział pierwszy")),
  para("TextBody", run("Zwykły, ") + run("gruby", "<w:b/><w:bCs/>") + run(" i ") + run("pochyły", "<w:i/><w:spacing w:val=\"4\"/>")),
  para("TextBody", `<w:ins w:id="1" w:author="A">${run("dodane ")}</w:ins><w:del w:id="2" w:author="A"><w:r><w:delText>usunięte</w:delText></w:r></w:del>${run("zostaje")}`),
  para("TextBody", run("Tekst") + `<w:r><w:rPr></w:rPr><w:footnoteReference w:id="1"/></w:r>` + run(".")),
  para("TextBody", `<w:r><w:rPr/><w:t>Wiersz</w:t><w:br/><w:t>drugi</w:t></w:r>`),
  `<w:tbl><w:tblPr><w:jc w:val="left"/></w:tblPr><w:tr><w:tc>${para("TextBody", run("lewa"))}</w:tc><w:tc>${para("TextBody", run("prawa"))}</w:tc></w:tr></w:tbl>`,
  para("Nagwek1", run("Rozdział drugi")),
].join("");

describe("Word documents from an office suite", () => {
  test.each([false, true])("read the same as the untouched document (parts stored: %s)", async (stored) => {
    const bytes = officeDocx(body, stored);
    const untouched = await mammoth.convertToHtml(
      { arrayBuffer: bytes.slice().buffer, buffer: bytes } as unknown as { arrayBuffer: ArrayBuffer },
      { convertImage: (() => Promise.resolve([])) as never },
    );
    const html = await docxToHtml(bytes, load);
    expect(html).toBe(untouched.value);
    expect(html).toContain("<h1>Rozdział pierwszy</h1>");
    expect(html).toContain("<strong>gruby</strong>");
    expect(html).toContain("<em>pochyły</em>");
    expect(html).toContain("dodane zostaje");
    expect(html).not.toContain("usunięte");
    expect(html).toContain("Wiersz<br />drugi");
    expect(html.match(/Przypis\./g)).toHaveLength(1);
  });

  test.each<[string, string, string]>([
    ["paragraph layout", `<w:pPr><w:pStyle w:val="X"/>${layout}</w:pPr>`, `<w:pPr><w:pStyle w:val="X"/></w:pPr>`],
    ["empty run formatting", `<w:r><w:rPr></w:rPr><w:rPr/><w:rPr /><w:t>a</w:t></w:r>`, `<w:r><w:t>a</w:t></w:r>`],
    ["bold and italic stay", `<w:rPr><w:b/><w:i/><w:spacing w:val="4"/></w:rPr>`, `<w:rPr><w:b/><w:i/></w:rPr>`],
    ["text that looks like a tag stays", `<w:t>&lt;w:jc w:val="left"/&gt;</w:t>`, `<w:t>&lt;w:jc w:val="left"/&gt;</w:t>`],
    ["other elements sharing a prefix stay", `<w:bidiVisual/><w:jcx/><w:spacingX w:val="1"/>`, `<w:bidiVisual/><w:jcx/><w:spacingX w:val="1"/>`],
  ])("tidying removes only layout: %s", (_, xml, expected) => {
    expect(withoutLayout(xml)).toBe(expected);
  });

  test("the check hands back each XML part inflated, and no pictures", () => {
    const parts = checkZipBomb(officeDocx(body));
    expect(new TextDecoder().decode(parts.get("word/document.xml"))).toContain("Rozdział drugi");
    expect([...parts.keys()].sort()).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "word/_rels/document.xml.rels",
      "word/document.xml",
      "word/footnotes.xml",
      "word/styles.xml",
    ]);
  });
});
