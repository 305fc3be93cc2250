// A DOCX is a zip, and a zip can promise a few kilobytes that inflate to
// gigabytes. Before the document reader opens one, its central directory is
// read here and every part is held to these limits:
//  - no part may declare more than PART_LIMIT bytes once inflated, nor all
//    parts together more than TOTAL_LIMIT;
//  - a part inflating past RATIO_FLOOR bytes may not grow more than
//    RATIO_LIMIT times (Word's XML grows 5–20 times, pictures hardly at all;
//    deflate itself stops near 1 000);
//  - the XML parts the reader inflates are inflated here first, counting, so
//    one that lies about its size is caught before the reader sees it; their
//    bytes are handed back so nothing inflates them twice.
import { Inflate } from "fflate";
import { ImportReadError } from "./text_import_types";

export const PART_LIMIT = 256 * 1024 * 1024;
export const TOTAL_LIMIT = 1024 * 1024 * 1024;
export const RATIO_FLOOR = 1024 * 1024;
export const RATIO_LIMIT = 200;

export const NOT_DOCX_MESSAGE = "To nie jest plik DOCX albo plik jest uszkodzony.";

export interface ZipPart {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

function damaged(detail: string): ImportReadError {
  return new ImportReadError(`${NOT_DOCX_MESSAGE.slice(0, -1)}: ${detail}`);
}

function megabytes(n: number): string {
  return (n / (1024 * 1024)).toLocaleString("pl-PL", { maximumFractionDigits: 0 });
}

function tooBig(name: string, size: number): ImportReadError {
  return new ImportReadError(
    `Plik DOCX jest podejrzany: jego część „${name}” po rozpakowaniu zajęłaby ${megabytes(size)} MB. Nie otwieram go.`,
  );
}

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;

function u64(view: DataView, at: number): number {
  return view.getUint32(at, true) + view.getUint32(at + 4, true) * 0x100000000;
}

/** The parts named in a zip's central directory; throws on anything that is not a readable zip. */
export function zipParts(bytes: Uint8Array): ZipPart[] {
  try {
    return readDirectory(bytes);
  } catch (error) {
    // A record running past the end of the file.
    if (error instanceof RangeError) throw damaged("spis zawartości wychodzi poza plik");
    throw error;
  }
}

function readDirectory(bytes: Uint8Array): ZipPart[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.length;
  let end = -1;
  for (let i = n - 22; i >= Math.max(0, n - 22 - 0xffff); i--) {
    if (view.getUint32(i, true) === EOCD) {
      end = i;
      break;
    }
  }
  if (end < 0) throw damaged("brak spisu zawartości archiwum ZIP");
  let count = view.getUint16(end + 10, true);
  let dirOffset = view.getUint32(end + 16, true);
  if (end >= 20 && view.getUint32(end - 20, true) === ZIP64_LOCATOR) {
    const at = u64(view, end - 20 + 8);
    if (at + 56 > n || view.getUint32(at, true) !== ZIP64_EOCD) throw damaged("uszkodzony spis ZIP64");
    count = u64(view, at + 32);
    dirOffset = u64(view, at + 48);
  }
  const parts: ZipPart[] = [];
  let p = dirOffset;
  const names = new TextDecoder();
  for (let k = 0; k < count; k++) {
    if (p + 46 > n || view.getUint32(p, true) !== CENTRAL) throw damaged("uszkodzony spis zawartości");
    const method = view.getUint16(p + 10, true);
    let compressedSize = view.getUint32(p + 20, true);
    let size = view.getUint32(p + 24, true);
    const nameLength = view.getUint16(p + 28, true);
    const extraLength = view.getUint16(p + 30, true);
    const commentLength = view.getUint16(p + 32, true);
    let localOffset = view.getUint32(p + 42, true);
    const name = names.decode(bytes.subarray(p + 46, p + 46 + nameLength));
    // Sizes that do not fit 32 bits stand in the ZIP64 extra field, in this order.
    let e = p + 46 + nameLength;
    const extraEnd = e + extraLength;
    while (e + 4 <= extraEnd) {
      const id = view.getUint16(e, true);
      const length = view.getUint16(e + 2, true);
      if (id === 1) {
        let q = e + 4;
        if (size === 0xffffffff) (size = u64(view, q)), (q += 8);
        if (compressedSize === 0xffffffff) (compressedSize = u64(view, q)), (q += 8);
        if (localOffset === 0xffffffff) localOffset = u64(view, q);
      }
      e += 4 + length;
    }
    parts.push({ name, method, compressedSize, size, localOffset });
    p = extraEnd + commentLength;
  }
  return parts;
}

/** Where a part's stored bytes begin, past its local header. */
function dataStart(bytes: Uint8Array, part: ZipPart): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = part.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== LOCAL) throw damaged(`uszkodzona część „${part.name}”`);
  return at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
}

/** Inflates a part, failing once it outgrows what it declared. */
function inflateWithin(bytes: Uint8Array, part: ZipPart): Uint8Array {
  const start = dataStart(bytes, part);
  const stored = bytes.subarray(start, Math.min(bytes.length, start + part.compressedSize));
  if (part.method === 0) return stored;
  if (part.method !== 8) throw damaged(`nieznany sposób kompresji części „${part.name}”`);
  const chunks: Uint8Array[] = [];
  let total = 0;
  const inflate = new Inflate((chunk) => {
    total += chunk.length;
    if (total > part.size) throw tooBig(part.name, Math.max(total, part.size));
    chunks.push(chunk);
  });
  const step = 64 * 1024;
  try {
    for (let i = 0; i < stored.length; i += step) {
      inflate.push(stored.subarray(i, i + step), i + step >= stored.length);
    }
  } catch (error) {
    if (error instanceof ImportReadError) throw error;
    throw damaged(`nie da się rozpakować części „${part.name}”`);
  }
  const whole = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

/** Refuses a zip whose parts would inflate past the limits above; gives back its XML parts inflated, by name. */
export function checkZipBomb(bytes: Uint8Array): Map<string, Uint8Array> {
  const parts = zipParts(bytes);
  let total = 0;
  for (const part of parts) {
    total += part.size;
    if (part.size > PART_LIMIT) throw tooBig(part.name, part.size);
    if (part.size > RATIO_FLOOR && part.size > RATIO_LIMIT * Math.max(1, part.compressedSize)) {
      throw tooBig(part.name, part.size);
    }
    if (total > TOTAL_LIMIT) {
      throw new ImportReadError(
        `Plik DOCX jest podejrzany: po rozpakowaniu zająłby ${megabytes(total)} MB. Nie otwieram go.`,
      );
    }
  }
  const xml = new Map<string, Uint8Array>();
  for (const part of parts) {
    if (/\.(xml|rels)$/i.test(part.name)) xml.set(part.name, inflateWithin(bytes, part));
  }
  return xml;
}
