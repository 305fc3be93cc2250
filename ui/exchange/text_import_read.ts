// Reading a DOCX, Markdown or text file into chapters and scenes for import,
// and the plain text of a style sample.
import type { DocJSON } from "../doc/doc";
import { countText } from "../doc/text_measures";
import { ImportBuilder, isChapterLine, isSceneSeparator, paragraphOf, type Inline } from "./import_builder";
import { markdownInline } from "./markdown_inline";
import { decodeTextBytes, NO_TEXT_MESSAGE } from "./text_decode";
import { docxRawText, docxToHtml } from "./docx_reader";
import { ImportReadError, importFileKind, type ImportResult, type ImportSummary } from "./text_import_types";

// White space that collapses to one space; no-break spaces are the author's own.
const SPACES = /[^\S\u00a0\u2007\u202f]+/gu;

function collapse(text: string): string {
  return text.replace(SPACES, " ");
}

function isBlank(line: string): boolean {
  return line.trim() === "";
}

const MD_HEADING = /^#{1,3}[ \t]+(.*)$/;

/** A Markdown heading's title: closing "#"s dropped, escapes and emphasis markers read. */
function headingTitle(raw: string): string {
  const title = raw.replace(/(?:^|[ \t]+)#+[ \t]*$/, "");
  return markdownInline(collapse(title).trim())
    .map((n) => (n.type === "text" ? n.text : " "))
    .join("");
}

/** Plain text or Markdown into chapters and scenes. */
export function parseTextFile(text: string, markdown: boolean): ImportResult {
  const lines = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
  // Blank lines before the first and after the last line of text say nothing
  // about how paragraphs are written (a final line break leaves one).
  let first = 0;
  while (first < lines.length && isBlank(lines[first])) first++;
  let last = lines.length - 1;
  while (last >= first && isBlank(lines[last])) last--;
  let blank = 0;
  for (let i = first; i <= last; i++) if (isBlank(lines[i])) blank++;
  const lineMode = !markdown && blank < 0.1 * (last - first + 1);

  const builder = new ImportBuilder();
  let pending: string[] = [];
  const endParagraph = () => {
    if (pending.length === 0) return;
    const joined = collapse(pending.join(" ")).trim();
    pending = [];
    if (joined === "") return;
    const inline: Inline[] = markdown ? markdownInline(joined) : [{ type: "text", text: joined }];
    builder.add(paragraphOf(inline));
  };
  for (const raw of lines) {
    const line = raw.trim();
    if (line === "") {
      endParagraph();
      continue;
    }
    const heading = markdown ? MD_HEADING.exec(line) : null;
    if (heading) {
      endParagraph();
      builder.newChapter(headingTitle(heading[1]));
    } else if (isSceneSeparator(markdown ? line.replaceAll("\\*", "*") : line)) {
      endParagraph();
      builder.newScene();
    } else if (!markdown && isChapterLine(line)) {
      endParagraph();
      builder.newChapter(line);
    } else {
      pending.push(line);
      if (lineMode) endParagraph();
    }
  }
  endParagraph();
  return builder.done();
}

// ---- Word documents, from the reader's HTML ----

type Mark = "bold" | "italic";

function markOf(tag: string): Mark | null {
  if (tag === "strong" || tag === "b") return "bold";
  if (tag === "em" || tag === "i") return "italic";
  return null;
}

const BLOCK_EDGE = new Set(["p", "td", "th", "tr", "li"]);
const LISTS = new Set(["ul", "ol"]);

/** Whether an element is the reader's link back from a note to its mark in the text. */
function isNoteBackLink(el: Element): boolean {
  return el.tagName.toLowerCase() === "a" && /^#(?:footnote|endnote)-ref-/.test(el.getAttribute("href") ?? "");
}

/**
 * The inline content of one element as a paragraph's nodes. Inside it, the
 * edges of paragraphs, cells, rows and list items are spaces, so cells never
 * fuse; lists nested in a list item are left to their own items.
 */
function inlineOf(root: Element, skipLists: boolean): Inline[] {
  const out: Inline[] = [];
  const space = () => out.push({ type: "text", text: " " });
  const walk = (node: Node, marks: Mark[]) => {
    if (node.nodeType === 3) {
      const text = node.nodeValue ?? "";
      if (text !== "") {
        const sorted = (["bold", "italic"] as const).filter((m) => marks.includes(m));
        out.push(sorted.length > 0 ? { type: "text", text, marks: sorted.map((type) => ({ type })) } : { type: "text", text });
      }
      return;
    }
    if (node.nodeType !== 1) return;
    const el = node as Element;
    const tag = el.tagName.toLowerCase();
    if (tag === "br") {
      out.push({ type: "hardBreak" });
      return;
    }
    if (tag === "img" || isNoteBackLink(el)) return;
    if (skipLists && LISTS.has(tag) && el !== root) return;
    const mark = markOf(tag);
    const inner = mark && !marks.includes(mark) ? [...marks, mark] : marks;
    const edge = BLOCK_EDGE.has(tag) && el !== root;
    if (edge) space();
    for (let c = el.firstChild; c; c = c.nextSibling) walk(c, inner);
    if (edge) space();
  };
  walk(root, []);
  return tidy(out);
}

/** White space collapsed, trimmed at the paragraph's ends and around line breaks, equal neighbours joined. */
function tidy(nodes: Inline[]): Inline[] {
  const out: Inline[] = [];
  let atLineStart = true;
  for (const n of nodes) {
    if (n.type === "hardBreak") {
      trimEnd(out);
      out.push(n);
      atLineStart = true;
      continue;
    }
    let text = collapse(n.text);
    const prev = out[out.length - 1];
    const prevEndsInSpace = prev?.type === "text" && prev.text.endsWith(" ");
    if ((atLineStart || prevEndsInSpace) && text.startsWith(" ")) text = text.slice(1);
    if (text === "") continue;
    atLineStart = false;
    if (prev && prev.type === "text" && sameMarks(prev, n)) out[out.length - 1] = { ...prev, text: prev.text + text };
    else out.push({ ...n, text });
  }
  trimEnd(out);
  // A line break at either end of a paragraph shows nothing.
  while (out[0]?.type === "hardBreak") out.shift();
  while (out[out.length - 1]?.type === "hardBreak") {
    out.pop();
    trimEnd(out);
  }
  return out;
}

function sameMarks(a: Inline, b: Inline): boolean {
  const key = (n: Inline) => (n.type === "text" ? (n.marks ?? []).map((m) => m.type).join() : "");
  return key(a) === key(b);
}

function trimEnd(out: Inline[]): void {
  const last = out[out.length - 1];
  if (last?.type !== "text") return;
  const text = last.text.replace(/ $/, "");
  if (text === "") out.pop();
  else out[out.length - 1] = { ...last, text };
}

function blockText(el: Element): string {
  return collapse(el.textContent ?? "").trim();
}

/** The reader's HTML into chapters and scenes. */
export function parseDocxHtml(html: string): ImportResult {
  // A detached document: nothing in it loads, runs or is shown.
  const doc = new DOMParser().parseFromString(`<!doctype html><html><body>${html}</body></html>`, "text/html");
  const builder = new ImportBuilder();
  for (const el of Array.from(doc.body.children)) {
    const tag = el.tagName.toLowerCase();
    const text = blockText(el);
    if (/^h[1-6]$/.test(tag)) {
      builder.newChapter(text);
    } else if (text !== "" && isSceneSeparator(text)) {
      builder.newScene();
    } else if (tag === "p" && isChapterLine(text) && isOneBoldRun(el, text)) {
      builder.newChapter(text);
    } else if (LISTS.has(tag)) {
      for (const item of Array.from(el.querySelectorAll("li"))) builder.add(paragraphOf(inlineOf(item, true)));
    } else if (text !== "") {
      builder.add(paragraphOf(inlineOf(el, false)));
    }
  }
  return builder.done();
}

function isOneBoldRun(p: Element, text: string): boolean {
  const strong = p.querySelector("strong, b");
  return strong !== null && blockText(strong) === text;
}

/** A DOCX file's bytes into chapters and scenes. */
export async function parseDocx(bytes: Uint8Array): Promise<ImportResult> {
  return parseDocxHtml(await docxToHtml(bytes));
}

export function importSummary(result: ImportResult): ImportSummary {
  let scenes = 0;
  let words = 0;
  for (const chapter of result.chapters) {
    scenes += chapter.scenes.length;
    for (const scene of chapter.scenes) {
      for (const paragraph of scene.doc.content ?? []) words += countText(paragraphText(paragraph)).words;
    }
  }
  return { chapters: result.chapters.length, scenes, words };
}

function paragraphText(paragraph: DocJSON): string {
  return (paragraph.content ?? []).map((n) => (n.type === "text" ? (n.text ?? "") : n.type === "hardBreak" ? "\n" : "")).join("");
}

/** Whether a result holds nothing to import: no chapter with scenes and no titled chapter. */
export function isEmptyResult(result: ImportResult): boolean {
  return result.chapters.length === 0;
}

// ---- Style samples ----

/** A Markdown sample's text: heading markers gone, one or two "*" or "_" around text unwrapped. */
export function markdownSampleText(text: string): string {
  return text
    .replace(/^[ \t]*#+[ \t]*/gm, "")
    .replace(/(\*\*|__|\*|_)(?=\S)([^]*?\S)\1/g, "$2");
}

async function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

/** The plain text of a sample file for the style library. */
export async function readSampleText(file: File): Promise<string> {
  const kind = importFileKind(file.name);
  const bytes = await bytesOf(file);
  if (kind === "docx") return docxRawText(bytes);
  const text = decodeTextBytes(bytes);
  return kind === "markdown" ? markdownSampleText(text) : text;
}

/** What an import is doing at the moment, for the progress line. */
export type ImportStep = "reading" | "splitting";

/**
 * A chosen file read into chapters and scenes, by its lower-cased name. Fails
 * with a Polish ImportReadError on a file that cannot be read or holds no text.
 */
export async function readImportFile(file: File, onStep?: (step: ImportStep) => void): Promise<ImportResult> {
  onStep?.("reading");
  const kind = importFileKind(file.name);
  const bytes = await bytesOf(file);
  let result: ImportResult;
  if (kind === "docx") {
    const html = await docxToHtml(bytes);
    onStep?.("splitting");
    result = parseDocxHtml(html);
  } else {
    const text = decodeTextBytes(bytes);
    onStep?.("splitting");
    result = parseTextFile(text, kind === "markdown");
  }
  if (isEmptyResult(result)) throw new ImportReadError(NO_TEXT_MESSAGE);
  return result;
}
