import { describe, expect, test } from "vitest";
import { cutTo, firstChars, lastChars } from "./text_cut";

const SMILE = "😀"; // two UTF-16 units
// a high half not followed by a low one, or a low half not preceded by a high one
const LONE_HALF = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

describe("firstChars", () => {
  test.each([
    ["abcdef", 3, "abc"],
    ["abc", 3, "abc"],
    ["abc", 10, "abc"],
    ["abc", 0, ""],
    ["", 5, ""],
    // the cut falls between the halves of the emoji: the half is dropped
    ["ab" + SMILE + "cd", 3, "ab"],
    ["ab" + SMILE + "cd", 4, "ab" + SMILE],
    ["ab" + SMILE + "cd", 2, "ab"],
    [SMILE + SMILE, 3, SMILE],
    [SMILE, 1, ""],
    ["żółw", 2, "żó"],
  ])("firstChars(%j, %i) = %j", (text, n, expected) => {
    expect(firstChars(text, n)).toBe(expected);
  });
});

describe("lastChars", () => {
  test.each([
    ["abcdef", 3, "def"],
    ["abc", 3, "abc"],
    ["abc", 9, "abc"],
    ["abc", 0, ""],
    // the start falls on the second half of the emoji: it is dropped
    ["ab" + SMILE + "cd", 3, "cd"],
    ["ab" + SMILE + "cd", 4, SMILE + "cd"],
    [SMILE + SMILE, 3, SMILE],
    [SMILE, 1, ""],
  ])("lastChars(%j, %i) = %j", (text, n, expected) => {
    expect(lastChars(text, n)).toBe(expected);
  });
});

describe("cutTo", () => {
  test.each([
    ["krótki", 10, "krótki"],
    ["  dookoła  ", 10, "dookoła"],
    ["a \n\t  b", 10, "a b"],
    ["abcdefghij", 10, "abcdefghij"],
    ["abcdefghijk", 10, "abcdefghij…"],
    // white space collapses before the length is measured
    ["ab     cd     ef", 8, "ab cd ef"],
    ["   ", 5, ""],
    ["", 5, ""],
    ["abc" + SMILE + "def", 4, "abc…"],
    ["abc" + SMILE + "def", 5, "abc" + SMILE + "…"],
    ["linia\u00a0\u00a0druga", 20, "linia druga"],
  ])("cutTo(%j, %i) = %j", (text, n, expected) => {
    expect(cutTo(text, n)).toBe(expected);
  });

  test("a 700-character text keeps its first 600 characters and an ellipsis", () => {
    const text = "x".repeat(700);
    const cut = cutTo(text, 600);
    expect(cut).toBe("x".repeat(600) + "…");
  });

  test("no cut ever leaves a lone surrogate", () => {
    const text = (SMILE + "a").repeat(40);
    for (let n = 0; n < text.length + 2; n++) {
      for (const piece of [firstChars(text, n), lastChars(text, n), cutTo(text, n)]) {
        expect(piece).not.toMatch(LONE_HALF);
      }
    }
  });
});
