import { describe, expect, test } from "vitest";
import { paragraphParts } from "./paragraphs";

describe("paragraphParts", () => {
  test.each([
    ["", [""]],
    ["Jedno zdanie.", ["Jedno zdanie."]],
    ["Pierwszy.\nwciąż pierwszy.", ["Pierwszy.\nwciąż pierwszy."]],
    ["Pierwszy.\n\nDrugi.", ["Pierwszy.\n\n", "Drugi."]],
    ["Pierwszy.\n\n", ["Pierwszy.\n\n"]],
    ["Pierwszy.\n\n\nDrugi po dwóch pustych.", ["Pierwszy.\n\n", "\nDrugi po dwóch pustych."]],
    ["A\n\nB\n\nC", ["A\n\n", "B\n\n", "C"]],
  ])("%j", (text, parts) => {
    expect(paragraphParts(text)).toEqual(parts);
    expect(paragraphParts(text).join("")).toBe(text);
  });

  test("a growing text changes only its last part", () => {
    const before = paragraphParts("Ala ma kota.\n\nKot ma");
    const after = paragraphParts("Ala ma kota.\n\nKot ma Alę.");
    expect(after.slice(0, -1)).toEqual(before.slice(0, -1));
  });
});
