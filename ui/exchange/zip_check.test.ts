import { describe, expect, test } from "vitest";
import { zip } from "../test/zip_writer";
import { checkZipBomb, zipParts } from "./zip_check";

const text = (s: string) => new TextEncoder().encode(s);
const SUSPICIOUS = /^Plik DOCX jest podejrzany: .*„(.+)” .* Nie otwieram go\.$/;

describe("zip directory", () => {
  test.each([false, true])("names, methods and sizes are read (ZIP64 records: %s)", (zip64) => {
    const bytes = zip(
      [
        { name: "word/document.xml", data: text("<w:document/>".repeat(50)) },
        { name: "word/media/zdjęcie.png", data: new Uint8Array(300), stored: true },
      ],
      { zip64 },
    );
    const parts = zipParts(bytes);
    expect(parts.map(({ name, method, size }) => ({ name, method, size }))).toEqual([
      { name: "word/document.xml", method: 8, size: 650 },
      { name: "word/media/zdjęcie.png", method: 0, size: 300 },
    ]);
    expect(parts[1].localOffset).toBeGreaterThan(parts[0].localOffset);
    expect(() => checkZipBomb(bytes)).not.toThrow();
  });

  test("a size past the limit is refused in ZIP64 records too", () => {
    const bytes = zip([{ name: "word/media/a.png", data: new Uint8Array(8), declaredSize: 5 * 1024 ** 3 }], { zip64: true });
    expect(() => checkZipBomb(bytes)).toThrow(SUSPICIOUS);
  });

  test.each<[string, (b: Uint8Array) => Uint8Array]>([
    ["cut short", (b) => b.subarray(0, b.length - 30)],
    ["no end record", (b) => b.subarray(0, b.length - 22)],
    ["a directory count beyond the records", (b) => {
      const c = b.slice();
      new DataView(c.buffer).setUint16(c.length - 12, 9, true);
      return c;
    }],
    ["a part's data cut off", (b) => {
      // The document's stored bytes overwritten by garbage that does not inflate.
      const c = b.slice();
      c.fill(0xff, 60, 120);
      return c;
    }],
  ])("a damaged zip is named as damage: %s", (_name, damage) => {
    const bytes = zip([{ name: "word/document.xml", data: text("<w:p>Ala ma kota.</w:p>".repeat(200)) }]);
    expect(() => checkZipBomb(damage(bytes))).toThrow(/^To nie jest plik DOCX albo plik jest uszkodzony: ./);
  });
});
