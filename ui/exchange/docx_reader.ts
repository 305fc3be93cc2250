// Word documents through mammoth. The zip is checked first (see
// zip_check.ts); pictures are never read, let alone turned into data URIs, so
// a document heavy with them costs only its text. The reader is handed in: the
// worker bundles it whole, the page loads it on first use.
import { checkZipBomb, NOT_DOCX_MESSAGE } from "./zip_check";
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

function readerError(error: unknown): ImportReadError {
  if (error instanceof ImportReadError) return error;
  const message = error instanceof Error ? error.message : String(error);
  if (/main document part/i.test(message)) return new ImportReadError(NO_DOCUMENT_MESSAGE);
  return new ImportReadError(`${NOT_DOCX_MESSAGE.slice(0, -1)}: ${message}`);
}

/** The document as simple HTML: headings h1–h6, p, strong, em, lists, tables, br. */
export async function docxToHtml(bytes: Uint8Array, load: () => Promise<Mammoth>): Promise<string> {
  try {
    checkZipBomb(bytes);
    const reader = await load();
    const skipPictures = (() => Promise.resolve([])) as unknown as NonNullable<
      Parameters<Mammoth["convertToHtml"]>[1]
    >["convertImage"];
    const result = await reader.convertToHtml(input(bytes), { convertImage: skipPictures });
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
