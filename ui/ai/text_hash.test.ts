import { describe, expect, it } from "vitest";
import { textHash } from "./text_hash";

/** The same hash done with BigInt, byte-free and loss-free, as a check on the 32-bit arithmetic. */
function reference(text: string): string {
  let h = 2166136261n;
  for (let i = 0; i < text.length; i++) h = ((h ^ BigInt(text.charCodeAt(i))) * 16777619n) % 2n ** 32n;
  return `${h.toString(16)}:${text.length}`;
}

describe("textHash", () => {
  it.each([
    ["", "811c9dc5:0"],
    ["Żółw", "2c8e7954:4"],
    ["a", "e40c292c:1"],
    ["s0", "751b736:2"], // seven digits: no leading zero
  ])("%j → %s", (text, expected) => {
    expect(textHash(text)).toBe(expected);
  });

  it.each([
    "Ala ma kota.",
    "Zażółć gęślą jaźń\n\nI znów.",
    "🐢 żółw", // a surrogate pair: two code units, each XORed whole
    "\u{1F600}",
    "x".repeat(10_000),
  ])("agrees with exact arithmetic over UTF-16 units: %j", (text) => {
    expect(textHash(text)).toBe(reference(text));
  });

  it("counts code units, not characters", () => {
    expect(textHash("🐢").endsWith(":2")).toBe(true);
  });

  it("changes with one changed character", () => {
    expect(textHash("Mira weszła do sali")).not.toBe(textHash("Mira weszla do sali"));
  });
});
