import { expect, test } from "vitest";
import { beatsOf } from "./plot";
import { beat, byId } from "../test/story_fixture";

test("beatsOf gives the structure's beats by key, byte order, ties by id", () => {
  const beats = byId([
    beat("b3", "S", "Trzeci", "a2"),
    beat("x1", "T", "Obcy", "a0"),
    beat("b1", "S", "Pierwszy", "Zz"), // upper case sorts before lower case
    beat("b2b", "S", "Drugi (b)", "a0"),
    beat("b2a", "S", "Drugi (a)", "a0"),
  ]);
  expect(beatsOf("S", beats).map((b) => b.id)).toEqual(["b1", "b2a", "b2b", "b3"]);
  expect(beatsOf("T", beats).map((b) => b.id)).toEqual(["x1"]);
  expect(beatsOf("none", beats)).toEqual([]);
});
