// The export as a Word document: Times New Roman 12 pt at 1.5 lines on A4,
// act and chapter headings centred in the "Heading 1"/"Heading 2" styles (so a
// word processor's navigation and contents see the book's structure) with
// their own size and spacing on top, scenes parted by "* * *", paragraphs
// indented 1 cm except the first of a scene and the first after a separator
// or a quotation. Loaded on first use only.
import {
  AlignmentType,
  Document,
  HeadingLevel,
  Packer,
  PageOrientation,
  Paragraph,
  TextRun,
  UnderlineType,
  type IParagraphOptions,
} from "docx";
import type { Block, Inline, SequenceEntry } from "./export_sequence";
import { TEXT_SEPARATOR } from "./export_text";
import { xmlSafe } from "./xml_text";

export const PAGE = { width: 11_906, height: 16_838, margin: 1440 };
const FIRST_LINE_INDENT = 567;
const QUOTE_INDENT = 720;

function runsOf(inline: readonly Inline[]): TextRun[] {
  return inline.map((part) =>
    part.kind === "break"
      ? new TextRun({ text: "", break: 1 })
      : new TextRun({
          text: xmlSafe(part.text),
          bold: part.marks.includes("bold") || undefined,
          italics: part.marks.includes("italic") || undefined,
          underline: part.marks.includes("underline") ? { type: UnderlineType.SINGLE } : undefined,
          strike: part.marks.includes("strike") || undefined,
        }),
  );
}

const separator = () =>
  new Paragraph({ alignment: AlignmentType.CENTER, spacing: { before: 240, after: 240 }, children: [new TextRun(TEXT_SEPARATOR)] });

/** Builds the paragraphs of the book entry by entry. */
export class DocxBody {
  readonly paragraphs: Paragraph[] = [];
  private pageHeadings = 0;
  private first = true;

  constructor(private readonly sceneTitles: boolean) {}

  private heading(text: string, size: number, heading: IParagraphOptions["heading"], pageBreak: boolean, before = 1200): void {
    this.paragraphs.push(
      new Paragraph({
        heading,
        alignment: AlignmentType.CENTER,
        spacing: { before: before || undefined, after: 600 },
        pageBreakBefore: pageBreak && this.pageHeadings++ > 0,
        children: [new TextRun({ text: xmlSafe(text), size, bold: false })],
      }),
    );
  }

  addEntry(entry: SequenceEntry): void {
    if (entry.actTitle !== null) this.heading(entry.actTitle.toLocaleUpperCase("pl"), 32, HeadingLevel.HEADING_1, true);
    if (entry.chapterTitle !== null) {
      // A new page begins at each act and at a chapter outside acts; a
      // chapter inside an act goes on below its act's text.
      if (entry.actTitle !== null) this.heading(entry.chapterTitle, 28, HeadingLevel.HEADING_2, false, 0);
      else if (entry.actId !== null) this.heading(entry.chapterTitle, 28, HeadingLevel.HEADING_2, false);
      else this.heading(entry.chapterTitle, 32, HeadingLevel.HEADING_2, true);
    }
    entry.scenes.forEach((scene, i) => {
      if (this.sceneTitles) {
        this.paragraphs.push(
          new Paragraph({ spacing: { before: 360, after: 240 }, children: [new TextRun({ text: xmlSafe(scene.title), bold: true })] }),
        );
      } else if (i > 0) {
        this.paragraphs.push(separator());
      }
      this.first = true;
      if (scene.blocks) this.blocks(scene.blocks, "", false);
    });
  }

  private blocks(blocks: readonly Block[], prefix: string, quoted: boolean): void {
    for (const block of blocks) {
      switch (block.kind) {
        case "paragraph": {
          const children = runsOf(block.inline);
          if (prefix) children.unshift(new TextRun(prefix));
          const indent = quoted
            ? { left: QUOTE_INDENT, right: QUOTE_INDENT }
            : !this.first && !prefix
              ? { firstLine: FIRST_LINE_INDENT }
              : undefined;
          this.paragraphs.push(new Paragraph({ children, indent }));
          this.first = false;
          break;
        }
        case "rule":
          this.paragraphs.push(separator());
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
        children: body.paragraphs,
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}
