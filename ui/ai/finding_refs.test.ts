import { describe, expect, it } from "vitest";
import { findingRefs } from "./finding_refs";

// The numbers as they were sent: S2 is scene 2 even if a scene was added before it since.
const sent = new Map([
  [1, "s1"],
  [2, "s2"],
  [3, "s3"],
  [4, "s4"],
]);

describe("findingRefs", () => {
  it.each([
    ["its own scene dropped", [2, 3], ["s2"]],
    ["numbers naming no scene dropped", [0, 9, -1, 4], ["s4"]],
    ["repeats kept once, order kept", [4, 1, 4], ["s4", "s1"]],
    ["non-numbers ignored", ["2", null, 1.5, 1], ["s1"]],
    ["none", [], []],
  ])("%s", (_name, numbers, expected) => {
    expect(findingRefs(numbers, sent, "s3")).toEqual(expected);
  });
});
