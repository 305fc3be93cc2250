import { describe, expect, it } from "vitest";
import { structure } from "../test/story_fixture";
import { farFromUsual, meanPosition, percent, scenePositions } from "./beat_positions";
import { shownStructure } from "./scheme_choice";

const ids = (n: number) => Array.from({ length: n }, (_, i) => `s${i}`);
const statsOf = (words: readonly number[]) => Object.fromEntries(words.map((w, i) => [`s${i}`, { words: w, chars: w * 6 }]));
const shown = (words: readonly number[]) => [...scenePositions(ids(words.length), statsOf(words)).values()].map(percent);

describe("scene positions", () => {
  it.each([
    ["one scene sits at the start", [0], ["0%"]],
    ["no words at all: by number", [0, 0, 0], ["0%", "50%", "100%"]],
    ["all with words: the middle of each scene's words", [100, 100, 200], ["13%", "38%", "75%"]],
    // 4 of 5 is exactly 80%: enough for words.
    ["four of five with words: by words", [100, 0, 100, 100, 200], ["10%", "20%", "30%", "50%", "80%"]],
    ["three of five with words: by number", [100, 0, 100, 0, 200], ["0%", "25%", "50%", "75%", "100%"]],
  ])("%s", (_name, words, expected) => {
    expect(shown(words)).toEqual(expected);
  });

  it("switches from numbers to words once eight of ten scenes hold words", () => {
    const seven = [10, 10, 10, 10, 10, 10, 10, 0, 0, 0];
    expect(shown(seven)[6]).toBe("67%");
    const eight = [10, 10, 10, 10, 10, 10, 10, 10, 0, 0];
    // By words the seventh scene is at (60 + 5) / 80.
    expect(scenePositions(ids(10), statsOf(eight)).get("s6")).toBeCloseTo(65 / 80, 12);
  });

  it("counts a scene without counts as empty and a missing one nowhere", () => {
    const positions = scenePositions(["a", "b", "c"], { a: { words: 30, chars: 0 }, c: { words: 10, chars: 0 } });
    // Two of three hold words, under 80%: by number.
    expect([...positions.entries()]).toEqual([
      ["a", 0],
      ["b", 0.5],
      ["c", 1],
    ]);
    expect(scenePositions([], {}).size).toBe(0);
  });
});

describe("the warning beside a beat", () => {
  it.each([
    [0.45, 0.25, true],
    [0.35, 0.25, false],
    // 0.40 − 0.25 is 0.15000000000000002 in floats: that is still 15 points, not more.
    [0.4, 0.25, false],
    [0.1, 0.25, false],
    [0.41, 0.25, true],
    [0, 0.16, true],
    [(0.3 + 0.5) / 2, 0.25, false],
  ])("mean %s against %s warns: %s", (mean, usual, warns) => {
    expect(farFromUsual(mean, usual)).toBe(warns);
  });

  it("has no mean without scenes", () => {
    expect(meanPosition([])).toBeNull();
    expect(meanPosition([0.3, 0.6])).toBeCloseTo(0.45, 12);
  });
});

describe("the scheme shown", () => {
  const older = { ...structure("a", "Stary"), createdAt: 1 };
  const newer = { ...structure("b", "Nowy"), createdAt: 2 };
  it.each([
    ["the remembered one", "b", "b"],
    ["the oldest when the remembered one is gone", "zniknął", "a"],
    ["the oldest when nothing is remembered", null, "a"],
  ])("is %s", (_name, remembered, expected) => {
    expect(shownStructure([older, newer], remembered)?.id).toBe(expected);
  });

  it("is none without schemes", () => {
    expect(shownStructure([], "a")).toBeNull();
  });
});
