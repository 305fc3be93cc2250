import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { readImageHeader, svgSize } from "./image_header";
import { MapImageError, mapNameOf, prepareMapImage, readFileHeader } from "./map_image";
import { isTooLarge, reducedSize } from "./map_picture";

const work = mkdtempSync(join(tmpdir(), "kalamo-pictures-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

/** A 37 × 21 picture written by ImageMagick in the given form. */
function picture(form: string, ...options: string[]): Uint8Array {
  const file = join(work, `p-${form.replace(/\W/g, "")}-${options.length}`);
  execFileSync("convert", ["-size", "37x21", "xc:#c84", ...options, `${form}:${file}`]);
  return new Uint8Array(readFileSync(file));
}

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)));
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const pngClaiming = (w: number, h: number) => bytes(PNG_SIGNATURE, be32(13), "IHDR", be32(w), be32(h), [8, 6, 0, 0, 0], be32(0));
/** A JPEG whose frame header comes after `segments` full-size metadata segments. */
const jpegAfter = (segments: number, w: number, h: number) =>
  bytes(
    [0xff, 0xd8],
    ...Array.from({ length: segments }, () => [0xff, 0xe1, 0xff, 0xff, ...new Array(0xfffd).fill(0x20)]),
    [0xff, 0xc2, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3],
  );

describe("picture headers", () => {
  test.each<[string, () => Uint8Array, string]>([
    ["PNG", () => picture("png"), "png"],
    ["PNG with transparency", () => picture("png32", "-alpha", "on"), "png"],
    ["baseline JPEG", () => picture("jpeg"), "jpeg"],
    ["progressive JPEG with a comment", () => picture("jpeg", "-interlace", "plane", "-set", "comment", "mapa"), "jpeg"],
    ["GIF", () => picture("gif"), "gif"],
    ["lossy WebP", () => picture("webp"), "webp"],
    ["lossless WebP", () => picture("webp", "-define", "webp:lossless=true"), "webp"],
    ["extended WebP", () => picture("webp", "-alpha", "on", "-channel", "A", "-evaluate", "set", "50%"), "webp"],
    ["BMP", () => picture("bmp"), "bmp"],
    ["OS/2 BMP", () => picture("bmp2"), "bmp"],
  ])("%s: 37 × 21", (_name, make, format) => {
    expect(readImageHeader(make())).toEqual({ format, width: 37, height: 21 });
  });

  test.each<[string, Uint8Array, unknown]>([
    ["a PNG claiming 30 000 × 30 000", pngClaiming(30000, 30000), { format: "png", width: 30000, height: 30000 }],
    ["a PNG claiming a zero width", pngClaiming(0, 10), null],
    ["a BMP stored top row first", bytes("BM", le32(0), le32(0), le32(54), le32(40), le32(640), le32(-480)), { format: "bmp", width: 640, height: 480 }],
    ["text named .png", bytes("To nie jest obraz, tylko notatka.\n"), null],
    ["TIFF", bytes("II*\0", le32(8), new Array(32).fill(0)), null],
    ["HEIC", bytes(be32(24), "ftypheic", new Array(16).fill(0)), null],
    ["a cut-off PNG", bytes(PNG_SIGNATURE, be32(13), "IH"), null],
    ["an empty file", bytes(), null],
    ["a JPEG whose frame header lies beyond the bytes read", jpegAfter(1, 10, 10).subarray(0, 2000), "more"],
    ["a JPEG without a frame before its scan", bytes([0xff, 0xd8, 0xff, 0xda, 0, 2]), null],
    ["an SVG sized in pixels", bytes('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600px"></svg>'), { format: "svg", width: 800, height: 600 }],
    ["an SVG sized by its view box", bytes('<!-- <svg width="1"> --><svg viewBox="0 0 1200 900"/>'), { format: "svg", width: 1200, height: 900 }],
    ["an SVG with a width and a view box", bytes("<svg width='2in' viewBox='0,0,40,20'>"), { format: "svg", width: 192, height: 96 }],
    ["an SVG without a size", bytes('<svg xmlns="http://www.w3.org/2000/svg"><circle r="5"/></svg>'), null],
    ["an SVG sized in percent", bytes('<svg width="100%" height="100%"></svg>'), null],
    ["HTML", bytes("<!doctype html><p>svg</p>"), null],
  ])("%s", (_name, data, expected) => {
    expect(readImageHeader(data)).toEqual(expected);
  });

  test("an SVG's size in absolute units", () => {
    expect(svgSize('<svg width="10cm" height="72pt">')).toEqual({ width: 378, height: 96 });
  });
});

describe("reading a file's header", () => {
  test("reads on past large metadata to a JPEG's frame header", async () => {
    const file = new Blob([jpegAfter(6, 4800, 3000) as BlobPart, new Uint8Array(1000)]);
    expect(await readFileHeader(file)).toEqual({ format: "jpeg", width: 4800, height: 3000 });
  });
});

describe("refused pictures", () => {
  const refusal = async (file: File) => {
    try {
      await prepareMapImage(file);
    } catch (error) {
      expect(error).toBeInstanceOf(MapImageError);
      return (error as Error).message;
    }
    throw new Error("the picture was not refused");
  };

  test.each<[string, () => File, string]>([
    [
      "a header claiming over 100 megapixels",
      () => new File([pngClaiming(30000, 30000) as BlobPart], "olbrzym.png"),
      "Obraz „olbrzym.png” jest za duży (30\u00a0000 × 30\u00a0000 px). Zmniejsz go i wczytaj ponownie.",
    ],
    [
      "a file over 50 MB",
      () => new File([pngClaiming(2000, 1000) as BlobPart, new Uint8Array(50 * 1024 * 1024)], "skan.png"),
      "Obraz „skan.png” jest za duży (2000 × 1000 px). Zmniejsz go i wczytaj ponownie.",
    ],
    [
      "text named .png",
      () => new File(["zwykły tekst"], "mapa.png"),
      "Nie udało się odczytać obrazu „mapa.png”. Wczytaj plik JPEG, PNG, GIF, WebP albo BMP.",
    ],
    [
      "an SVG without a size",
      () => new File(['<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>'], "plan.svg"),
      "Nie udało się odczytać obrazu „plan.svg”. Wczytaj plik JPEG, PNG, GIF, WebP albo BMP.",
    ],
  ])("%s", async (_name, make, message) => {
    expect(await refusal(make())).toBe(message);
  });
});

describe("sizes", () => {
  test.each([
    [10000, 10000, 1000, false],
    [10000, 10001, 1000, true],
    [100, 100, 50 * 1024 * 1024, false],
    [100, 100, 50 * 1024 * 1024 + 1, true],
  ])("%i × %i in %i bytes too large: %s", (w, h, size, expected) => {
    expect(isTooLarge(w, h, size)).toBe(expected);
  });

  test.each([
    [4800, 3000, 2400, 1500],
    [3000, 4800, 1500, 2400],
    [1200, 800, 1200, 800],
    [2400, 10, 2400, 10],
    [7201, 3, 2400, 1],
    [100000, 1, 2400, 1],
  ])("%i × %i is stored at %i × %i", (w, h, sw, sh) => {
    expect(reducedSize(w, h)).toEqual({ width: sw, height: sh });
  });

  test.each([
    ["Wyspy Północne.png", "Wyspy Północne"],
    ["stara.mapa.jpeg", "stara.mapa"],
    [".png", ".png"],
    ["bez rozszerzenia", "bez rozszerzenia"],
  ])("a map from %s is named %s", (file, name) => {
    expect(mapNameOf(file)).toBe(name);
  });
});
