// Word documents through mammoth. The zip is checked first (see
// zip_check.ts); pictures are never read, let alone turned into data URIs, so
// a document heavy with them costs only its text. The reader is handed in: the
// worker bundles it whole, the page loads it on first use.
//
// The reader builds a full DOM of the document before converting it, and most
// of a long novel's time goes there and to collecting that garbage. Word
// processors repeat layout on every paragraph (direction, spacing, alignment,
// empty run formatting) that the HTML never shows, so those elements are taken
// out first and the reader gets a stored zip of the parts zip_check already
// inflated, with nothing to inflate again.
import { strFromU8, strToU8, zipSync, type Zippable } from "fflate";
import { checkZipBomb, NOT_DOCX_MESSAGE, zipParts } from "./zip_check";
import { ImportReadError } from "./text_import_types";

export const NO_DOCUMENT_MESSAGE = "W pliku DOCX nie ma treści dokumentu.";

export type Mammoth = typeof import("mammoth");

/** The reader module itself, whichever way a bundler wraps it. */
export function mammothOf(module: unknown): Mammoth {
  return ((module as { default?: Mammoth }).default ?? module) as Mammoth;
}

// The browser build of the reader takes an ArrayBuffer, the Node one a
// buffer; one input serves both.
function input(bytes: Uint8Array): { arrayBuffer: ArrayBuffer } {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  const arrayBuffer = whole ? (bytes.buffer as ArrayBuffer) : bytes.slice().buffer;
  return { arrayBuffer, buffer: bytes } as unknown as { arrayBuffer: ArrayBuffer };
}

const LAYOUT_ONLY = /<w:(?:bidi|spacing|jc)\b[^<>]*\/>|<w:rPr>\s*<\/w:rPr>|<w:rPr\s*\/>/g;
const TEXT_PARTS = /^word\/(?:document|footnotes|endnotes)\.xml$/i;

/** The document's XML without what the HTML never shows. */
export function withoutLayout(xml: string): string {
  return xml.replace(LAYOUT_ONLY, "");
}

/** A checked document repacked for the reader: its XML as checked, text parts tidied, pictures left empty. */
function repacked(bytes: Uint8Array): Uint8Array {
  const xml = checkZipBomb(bytes);
  const files: Zippable = {};
  // Pictures are never read; their names stay so links to them still resolve.
  for (const part of zipParts(bytes)) if (!xml.has(part.name)) files[part.name] = new Uint8Array(0);
  for (const [name, data] of xml) files[name] = TEXT_PARTS.test(name) ? strToU8(withoutLayout(strFromU8(data))) : data;
  return zipSync(files, { level: 0 });
}

function readerError(error: unknown): ImportReadError {
  if (error instanceof ImportReadError) return error;
  const message = error instanceof Error ? error.message : String(error);
  if (/main document part/i.test(message)) return new ImportReadError(NO_DOCUMENT_MESSAGE);
  return new ImportReadError(`${NOT_DOCX_MESSAGE.slice(0, -1)}: ${message}`);
}

/** The document as simple HTML: headings h1–h6, p, strong, em, lists, tables, br. */
export async function docxToHtml(bytes: Uint8Array, load: () => Promise<Mammoth>): Promise<string> {
  try {
    const tidied = repacked(bytes);
    const reader = await load();
    const skipPictures = (() => Promise.resolve([])) as unknown as NonNullable<
      Parameters<Mammoth["convertToHtml"]>[1]
    >["convertImage"];
    const result = await reader.convertToHtml(input(tidied), { convertImage: skipPictures });
    return result.value;
  } catch (error) {
    throw readerError(error);
  }
}

/** The document's text as the reader extracts it, paragraphs apart. */
export async function docxRawText(bytes: Uint8Array, load: () => Promise<Mammoth>): Promise<string> {
  try {
    checkZipBomb(bytes);
    const reader = await load();
    return (await reader.extractRawText(input(bytes))).value;
  } catch (error) {
    throw readerError(error);
  }
}
