// The export as a Word document: Times New Roman 12 pt at 1.5 lines on A4,
// act and chapter headings centred in the "Heading 1"/"Heading 2" styles (so a
// word processor's navigation and contents see the book's structure) with
// their own size and spacing on top, scenes parted by "* * *", paragraphs
// indented 1 cm except the first of a scene and the first after a separator
// or a quotation. Loaded on first use only.
import { Document, Packer, PageOrientation, Paragraph } from "docx";
import { strToU8, unzipSync, zipSync } from "fflate";
import type { Block, Inline, MarkName, SequenceEntry } from "./export_sequence";
import { TEXT_SEPARATOR } from "./export_text";
import { xmlSafe, xmlText } from "./xml_text";

export const PAGE = { width: 11_906, height: 16_838, margin: 1440 };
const FIRST_LINE_INDENT = 567;
const QUOTE_INDENT = 720;

// The body is written as WordprocessingML text: a long book has tens of
// thousands of paragraphs, and an object per paragraph and run, serialised
// one by one, took seconds. The package around it (styles, properties,
// settings, relationships) is the library's.


interface ParagraphProps {
  style?: "Heading1" | "Heading2";
  pageBreak?: boolean;
  before?: number;
  after?: number;
  indent?: { firstLine?: number; left?: number; right?: number };
  centred?: boolean;
}

function paragraphXml(props: ParagraphProps, runs: string): string {
  let pPr = "";
  if (props.style) pPr += `<w:pStyle w:val="${props.style}"/>`;
  if (props.pageBreak) pPr += "<w:pageBreakBefore/>";
  if (props.before !== undefined || props.after !== undefined) {
    pPr += "<w:spacing";
    if (props.after !== undefined) pPr += ` w:after="${props.after}"`;
    if (props.before !== undefined) pPr += ` w:before="${props.before}"`;
    pPr += "/>";
  }
  const ind = props.indent;
  if (ind) {
    pPr += "<w:ind";
    if (ind.firstLine !== undefined) pPr += ` w:firstLine="${ind.firstLine}"`;
    if (ind.left !== undefined) pPr += ` w:left="${ind.left}"`;
    if (ind.right !== undefined) pPr += ` w:right="${ind.right}"`;
    pPr += "/>";
  }
  if (props.centred) pPr += '<w:jc w:val="center"/>';
  return `<w:p>${pPr ? `<w:pPr>${pPr}</w:pPr>` : ""}${runs}</w:p>`;
}

function runXml(text: string, marks: readonly MarkName[] = [], size?: number, notBold = false): string {
  let rPr = "";
  if (marks.includes("bold")) rPr += "<w:b/><w:bCs/>";
  else if (notBold) rPr += '<w:b w:val="false"/><w:bCs w:val="false"/>';
  if (marks.includes("italic")) rPr += "<w:i/><w:iCs/>";
  if (marks.includes("strike")) rPr += "<w:strike/>";
  if (size !== undefined) rPr += `<w:sz w:val="${size}"/><w:szCs w:val="${size}"/>`;
  if (marks.includes("underline")) rPr += '<w:u w:val="single"/>';
  return `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ""}<w:t xml:space="preserve">${xmlText(text)}</w:t></w:r>`;
}

function runsXml(inline: readonly Inline[]): string {
  let out = "";
  for (const part of inline) out += part.kind === "break" ? "<w:r><w:br/></w:r>" : runXml(part.text, part.marks);
  return out;
}

const SEPARATOR = paragraphXml({ centred: true, before: 240, after: 240 }, runXml(TEXT_SEPARATOR));

/** Builds the paragraphs of the book entry by entry. */
export class DocxBody {
  readonly paragraphs: string[] = [];
  private pageHeadings = 0;
  private first = true;

  constructor(private readonly sceneTitles: boolean) {}

  private heading(text: string, size: number, style: ParagraphProps["style"], pageBreak: boolean, before: number | null = 1200): void {
    this.paragraphs.push(
      paragraphXml(
        { style, centred: true, before: before ?? undefined, after: 600, pageBreak: pageBreak && this.pageHeadings++ > 0 },
        runXml(text, [], size, true),
      ),
    );
  }

  addEntry(entry: SequenceEntry): void {
    if (entry.actTitle !== null) this.heading(entry.actTitle.toLocaleUpperCase("pl"), 32, "Heading1", true);
    if (entry.chapterTitle !== null) {
      // A new page begins at each act and at a chapter outside acts; a
      // chapter inside an act goes on below its act's text.
      if (entry.actTitle !== null) this.heading(entry.chapterTitle, 28, "Heading2", false, null);
      else if (entry.actId !== null) this.heading(entry.chapterTitle, 28, "Heading2", false);
      else this.heading(entry.chapterTitle, 32, "Heading2", true);
    }
    entry.scenes.forEach((scene, i) => {
      if (this.sceneTitles) this.paragraphs.push(paragraphXml({ before: 360, after: 240 }, runXml(scene.title, ["bold"])));
      else if (i > 0) this.paragraphs.push(SEPARATOR);
      this.first = true;
      if (scene.blocks) this.blocks(scene.blocks, "", false);
    });
  }

  private blocks(blocks: readonly Block[], prefix: string, quoted: boolean): void {
    for (const block of blocks) {
      switch (block.kind) {
        case "paragraph": {
          const indent = quoted
            ? { left: QUOTE_INDENT, right: QUOTE_INDENT }
            : !this.first && !prefix
              ? { firstLine: FIRST_LINE_INDENT }
              : undefined;
          this.paragraphs.push(paragraphXml({ indent }, (prefix ? runXml(prefix) : "") + runsXml(block.inline)));
          this.first = false;
          break;
        }
        case "rule":
          this.paragraphs.push(SEPARATOR);
          this.first = true;
          break;
        case "quote":
          this.blocks(block.blocks, "", true);
          this.first = true;
          break;
        case "list":
          block.items.forEach((item, k) => this.blocks(item, block.ordered ? `${block.start + k}. ` : "• ", quoted));
          break;
      }
    }
  }
}

const DOCUMENT_HEAD =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
  '<w:document xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>';
const DOCUMENT_TAIL =
  `<w:sectPr><w:pgSz w:w="${PAGE.width}" w:h="${PAGE.height}" w:orient="portrait"/>` +
  `<w:pgMar w:top="${PAGE.margin}" w:right="${PAGE.margin}" w:bottom="${PAGE.margin}" w:left="${PAGE.margin}" w:header="708" w:footer="708" w:gutter="0"/>` +
  '<w:docGrid w:linePitch="360"/></w:sectPr></w:body></w:document>';

// Measured in the web view, level 1 packed a long book fastest.
const DEFLATE_LEVEL = 1;

/** The packed document of the paragraphs built. */
export async function packDocx(body: DocxBody, title: string): Promise<Uint8Array> {
  const document = new Document({
    title: xmlSafe(title),
    creator: "Kalamo",
    styles: {
      default: {
        document: { run: { font: "Times New Roman", size: 24 }, paragraph: { spacing: { line: 360 } } },
        heading1: { run: { size: 32 }, paragraph: { outlineLevel: 0, keepNext: true } },
        heading2: { run: { size: 28 }, paragraph: { outlineLevel: 1, keepNext: true } },
      },
    },
    sections: [
      {
        properties: {
          page: {
            size: { width: PAGE.width, height: PAGE.height, orientation: PageOrientation.PORTRAIT },
            margin: { top: PAGE.margin, right: PAGE.margin, bottom: PAGE.margin, left: PAGE.margin },
          },
        },
        children: [new Paragraph("")],
      },
    ],
  });
  // The library's package holds a one-paragraph body in place of the book's:
  // its parts are small, and the book is zipped once, at a low level of
  // DEFLATE, which packs a long book much faster than the default for a
  // somewhat larger file.
  const parts = unzipSync(new Uint8Array(await Packer.toArrayBuffer(document, false)));
  parts["word/document.xml"] = strToU8(DOCUMENT_HEAD + body.paragraphs.join("") + DOCUMENT_TAIL);
  return zipSync(parts, { level: DEFLATE_LEVEL });
}
