// Text files written on Windows come as UTF-8 with or without a byte-order
// mark, as UTF-16 or in the old Polish code page: all must read with their
// diacritics whole.
import { ImportReadError } from "./text_import_types";

export const NO_TEXT_MESSAGE = "Nie znalazłem w pliku tekstu.";

function startsWith(bytes: Uint8Array, prefix: number[]): boolean {
  return bytes.length >= prefix.length && prefix.every((b, i) => bytes[i] === b);
}

/**
 * The text of a file's bytes: UTF-16 by its byte-order mark, otherwise strict
 * UTF-8 (a mark dropped), and failing that Windows-1250. NUL bytes without a
 * UTF-16 mark mean a file that is not text at all.
 */
export function decodeTextBytes(bytes: Uint8Array): string {
  if (startsWith(bytes, [0xff, 0xfe])) return new TextDecoder("utf-16le").decode(bytes.subarray(2));
  if (startsWith(bytes, [0xfe, 0xff])) return new TextDecoder("utf-16be").decode(bytes.subarray(2));
  if (bytes.includes(0)) throw new ImportReadError(NO_TEXT_MESSAGE);
  const body = startsWith(bytes, [0xef, 0xbb, 0xbf]) ? bytes.subarray(3) : bytes;
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(body);
  } catch {
    return new TextDecoder("windows-1250").decode(body);
  }
}
