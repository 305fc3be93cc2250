// Reading a DOCX, Markdown or text file into chapters and scenes for import,
// and the plain text of a style sample. The heavy steps run off the window's
// thread (off_thread.ts); only the HTML walk needs the page.
import type { DocJSON } from "../doc/doc";
import { countText } from "../doc/text_measures";
import { runOffThread } from "./off_thread";
import { parseDocxHtml, parseDocxHtmlSliced } from "./parse_docx_html";
import { NO_TEXT_MESSAGE } from "./text_decode";
import { ImportReadError, importFileKind, type ImportResult, type ImportSummary } from "./text_import_types";

export { parseTextFile } from "./parse_text";
export { parseDocxHtml } from "./parse_docx_html";

/** A DOCX file's bytes into chapters and scenes. */
export async function parseDocx(bytes: Uint8Array): Promise<ImportResult> {
  return parseDocxHtml(await runOffThread({ op: "docxHtml", bytes }));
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
    .replace(/(\*\*|__|\*|_)(?=\S)([^\n]*?\S)\1/g, "$2");
}

async function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

/** The plain text of a sample file for the style library. */
export async function readSampleText(file: File): Promise<string> {
  const kind = importFileKind(file.name);
  const bytes = await bytesOf(file);
  if (kind === "docx") return runOffThread({ op: "docxRaw", bytes });
  const text = await runOffThread({ op: "decode", bytes });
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
    const html = await runOffThread({ op: "docxHtml", bytes });
    onStep?.("splitting");
    result = await parseDocxHtmlSliced(html);
  } else {
    onStep?.("splitting");
    result = await runOffThread({ op: "text", bytes, markdown: kind === "markdown" });
  }
  if (isEmptyResult(result)) throw new ImportReadError(NO_TEXT_MESSAGE);
  return result;
}
