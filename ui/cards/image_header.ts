// The size of a picture read from the first bytes of its file, before anything
// decodes it: a picture that claims to be enormous is refused without the web
// view trying to allocate it. Only the formats the web view decodes are known.

export type ImageFormat = "png" | "jpeg" | "gif" | "webp" | "bmp" | "svg";

export interface ImageHeader {
  format: ImageFormat;
  width: number;
  height: number;
}

/** How many leading bytes are read first; a JPEG whose frame header lies further on is read on. */
export const HEADER_BYTES = 256 * 1024;

const u16be = (b: Uint8Array, i: number) => (b[i]! << 8) | b[i + 1]!;
const u16le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8);
const u24le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8) | (b[i + 2]! << 16);
const u32be = (b: Uint8Array, i: number) => ((b[i]! << 24) >>> 0) + ((b[i + 1]! << 16) | (b[i + 2]! << 8) | b[i + 3]!);
const u32le = (b: Uint8Array, i: number) => ((b[i + 3]! << 24) >>> 0) + ((b[i + 2]! << 16) | (b[i + 1]! << 8) | b[i]!);
const i32le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8) | (b[i + 2]! << 16) | (b[i + 3]! << 24);
const ascii = (b: Uint8Array, i: number, n: number) => String.fromCharCode(...b.subarray(i, i + n));

function sized(format: ImageFormat, width: number, height: number): ImageHeader | null {
  return width > 0 && height > 0 ? { format, width, height } : null;
}

function png(b: Uint8Array): ImageHeader | null {
  if (b.length < 24 || ascii(b, 12, 4) !== "IHDR") return null;
  return sized("png", u32be(b, 16), u32be(b, 20));
}

function gif(b: Uint8Array): ImageHeader | null {
  return b.length < 10 ? null : sized("gif", u16le(b, 6), u16le(b, 8));
}

function bmp(b: Uint8Array): ImageHeader | null {
  if (b.length < 26) return null;
  const dib = u32le(b, 14);
  if (dib === 12) return sized("bmp", u16le(b, 18), u16le(b, 20));
  if (dib < 40) return null;
  // A negative height is a picture stored top row first.
  return sized("bmp", i32le(b, 18), Math.abs(i32le(b, 22)));
}

function webp(b: Uint8Array): ImageHeader | null {
  if (b.length < 30) return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 ") {
    if (b[23] !== 0x9d || b[24] !== 0x01 || b[25] !== 0x2a) return null;
    return sized("webp", u16le(b, 26) & 0x3fff, u16le(b, 28) & 0x3fff);
  }
  if (chunk === "VP8L") {
    if (b[20] !== 0x2f) return null;
    const bits = u32le(b, 21);
    return sized("webp", (bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (chunk === "VP8X") return sized("webp", u24le(b, 24) + 1, u24le(b, 27) + 1);
  return null;
}

// Frame headers of every coding process (C4, C8 and CC are other markers).
const SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

/** A JPEG's size from its frame header; "more" when the bytes end before it. */
function jpeg(b: Uint8Array): ImageHeader | null | "more" {
  let i = 2;
  while (i + 4 <= b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1]!;
    if (marker === 0xff) {
      i += 1; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null; // end of image or scan data before any frame
    if (SOF.has(marker)) {
      if (i + 9 > b.length) return "more";
      return sized("jpeg", u16be(b, i + 7), u16be(b, i + 5));
    }
    const length = u16be(b, i + 2);
    if (length < 2) return null;
    i += 2 + length;
  }
  return "more";
}

const CSS_PX: Readonly<Record<string, number>> = { "": 1, px: 1, pt: 4 / 3, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4 };

/** An absolute length of an SVG attribute in pixels; relative ones (%, em) give none. */
function svgLength(value: string | undefined): number | null {
  if (value === undefined) return null;
  const m = /^\s*([0-9]*\.?[0-9]+(?:e[+-]?\d+)?)\s*([a-z]*)\s*$/i.exec(value);
  const k = m ? CSS_PX[m[2]!.toLowerCase()] : undefined;
  if (!m || k === undefined) return null;
  const px = Number(m[1]) * k;
  return px > 0 && Number.isFinite(px) ? px : null;
}

/** The opening `<svg …>` tag's attributes, or null when the text holds no such element. */
export function svgRootAttributes(text: string): Record<string, string> | null {
  const body = text.replace(/<!--[\s\S]*?-->/g, "");
  const open = /<svg(?=[\s>/])([^>]*)>/i.exec(body);
  if (!open) return null;
  const attributes: Record<string, string> = {};
  for (const m of open[1]!.matchAll(/([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) {
    attributes[m[1]!.toLowerCase()] = m[2] ?? m[3] ?? "";
  }
  return attributes;
}

/**
 * An SVG's size: its width and height, or the view box's where they are not
 * given (keeping its proportions when one of them is). An SVG without either
 * has no size to draw it at, so it counts as unreadable.
 */
export function svgSize(text: string): { width: number; height: number } | null {
  const a = svgRootAttributes(text);
  if (!a) return null;
  let width = svgLength(a.width);
  let height = svgLength(a.height);
  const box = (a.viewbox ?? "").trim().split(/[\s,]+/).map(Number);
  const boxW = box.length === 4 && box[2]! > 0 ? box[2]! : null;
  const boxH = box.length === 4 && box[3]! > 0 ? box[3]! : null;
  if (boxW !== null && boxH !== null) {
    if (width === null && height === null) [width, height] = [boxW, boxH];
    else if (width === null) width = (height! * boxW) / boxH;
    else if (height === null) height = (width * boxH) / boxW;
  }
  if (width === null || height === null) return null;
  return { width: Math.round(width), height: Math.round(height) };
}

function looksLikeSvg(b: Uint8Array): boolean {
  const start = new TextDecoder().decode(b.subarray(0, 1024)).replace(/^\uFEFF/, "").trimStart();
  return start.startsWith("<") && /<svg[\s>/]/i.test(new TextDecoder().decode(b));
}

/**
 * The format and size the file's first bytes declare; null when they are
 * not a picture the web view reads, or declare no size. "more" asks for more
 * bytes (a JPEG with large metadata before its frame header).
 */
export function readImageHeader(bytes: Uint8Array): ImageHeader | null | "more" {
  const b = bytes;
  if (b.length >= 8 && u32be(b, 0) === 0x89504e47 && u32be(b, 4) === 0x0d0a1a0a) return png(b);
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return jpeg(b);
  if (b.length >= 6 && (ascii(b, 0, 6) === "GIF87a" || ascii(b, 0, 6) === "GIF89a")) return gif(b);
  if (b.length >= 12 && ascii(b, 0, 4) === "RIFF" && ascii(b, 8, 4) === "WEBP") return webp(b);
  if (b.length >= 2 && ascii(b, 0, 2) === "BM") return bmp(b);
  if (looksLikeSvg(b)) {
    const size = svgSize(new TextDecoder().decode(b));
    return size ? { format: "svg", ...size } : null;
  }
  return null;
}
