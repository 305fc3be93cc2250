import { describe, expect, test } from "vitest";
import { decodeTextBytes } from "./text_decode";
import { parseTextFile } from "./text_import_read";

const utf8 = (s: string) => [...new TextEncoder().encode(s)];

function utf16(s: string, bigEndian: boolean): number[] {
  const out: number[] = [];
  for (let i = 0; i < s.length; i++) {
    const u = s.charCodeAt(i);
    out.push(...(bigEndian ? [u >> 8, u & 0xff] : [u & 0xff, u >> 8]));
  }
  return out;
}

// "Zażółć gęślą jaźń" in Windows-1250, byte by byte.
const CP1250 = [
  0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x20, 0x67, 0xea, 0x9c, 0x6c, 0xb9, 0x20, 0x6a, 0x61, 0x9f, 0xf1,
];
const PANGRAM = "Zażółć gęślą jaźń";

describe("decoding", () => {
  test.each<[string, number[], string]>([
    ["UTF-8", utf8(PANGRAM), PANGRAM],
    ["UTF-8 with BOM", [0xef, 0xbb, 0xbf, ...utf8(PANGRAM)], PANGRAM],
    ["Windows-1250", CP1250, PANGRAM],
    ["Windows-1250 capitals", [0xa3, 0x8c, 0x8f, 0xaf, 0xa5, 0xca, 0xc6, 0xd1, 0xd3], "ŁŚŹŻĄĘĆŃÓ"],
    ["UTF-16 LE", [0xff, 0xfe, ...utf16(PANGRAM + "\r\n", false)], PANGRAM + "\r\n"],
    ["UTF-16 BE", [0xfe, 0xff, ...utf16(PANGRAM, true)], PANGRAM],
    ["UTF-16 LE beyond the basic plane", [0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde], "😀"],
    ["empty", [], ""],
    // Broken UTF-8 (a cut two-byte sequence) is no UTF-8 at all.
    ["truncated UTF-8 falls back", [0x61, 0xc5], "aĹ"],
  ])("%s", (_name, bytes, expected) => {
    expect(decodeTextBytes(new Uint8Array(bytes))).toBe(expected);
  });

  test.each<[string, number[]]>([
    ["UTF-16 without a mark", utf16("Ala", false)],
    ["a binary file", [0x50, 0x4b, 0x03, 0x04, 0x00, 0x00]],
  ])("NUL bytes without a UTF-16 mark: %s", (_name, bytes) => {
    expect(() => decodeTextBytes(new Uint8Array(bytes))).toThrow("Nie znalazłem w pliku tekstu.");
  });

  test("a Windows file reads into the same scenes as its UTF-8 twin", () => {
    const text = "Rozdział 1. Żółw\r\nŚlimak szedł.\r\nJaźń.\r\n";
    const fromUtf16 = parseTextFile(decodeTextBytes(new Uint8Array([0xff, 0xfe, ...utf16(text, false)])), false);
    const fromBom = parseTextFile(decodeTextBytes(new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(text)])), false);
    expect(fromUtf16).toEqual(fromBom);
    expect(fromBom.chapters.map((c) => [c.title, c.scenes.map((s) => s.text)])).toEqual([
      ["Rozdział 1. Żółw", ["Ślimak szedł.\n\nJaźń."]],
    ]);
  });
});
