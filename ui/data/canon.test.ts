import { describe, expect, test } from "vitest";
import { chronoPositions, chronoRanks, factValidity, type FactValidity } from "./canon";
import { byId, fact, node, plan } from "../test/story_fixture";
import { scenesInOrder } from "./tree_rules";

// Chapter K1 holds s1, s2, s3; chapter K2 holds s4 and the trashed s5; s0 sits
// in a trashed chapter. Keys in s2 and s4 put them elsewhere in the world's time.
const nodes = byId([
  node("K1", "chapter", null, "a0"),
  node("s1", "scene", "K1", "a0"),
  node("s2", "scene", "K1", "a1"),
  node("s3", "scene", "K1", "a2"),
  node("K2", "chapter", null, "a1"),
  node("s4", "scene", "K2", "a0"),
  node("s5", "scene", "K2", "a1", { deletedAt: 10 }),
  node("KX", "chapter", null, "a2", { deletedAt: 20 }),
  node("s0", "scene", "KX", "a0"),
]);
const scenes = Object.fromEntries(
  [plan("s1"), plan("s2", { chronoKey: 0.5 }), plan("s4", { chronoKey: 3 }), plan("s5", { chronoKey: 1 })].map((p) => [p.nodeId, p]),
);

describe("chronoPositions", () => {
  test("a chrono key where set, the place in reading order elsewhere; trashed scenes have none", () => {
    const positions = chronoPositions(nodes, scenes);
    expect([...positions]).toEqual([
      ["s1", 1],
      ["s2", 0.5],
      ["s3", 3], // no plan record at all
      ["s4", 3],
    ]);
  });
});

describe("chronoRanks", () => {
  test("sorts by position and keeps reading order between equal positions", () => {
    const ranks = chronoRanks(scenesInOrder(nodes), chronoPositions(nodes, scenes));
    expect([...ranks].sort((a, b) => a[1] - b[1])).toEqual([
      ["s2", 1],
      ["s1", 2],
      ["s3", 3],
      ["s4", 4],
    ]);
  });
});

describe("factValidity", () => {
  const positions = chronoPositions(nodes, scenes); // s2 0.5, s1 1, s3 3, s4 3
  test.each<[string, string | null, string | null, string, FactValidity]>([
    ["no start, no end", null, null, "s1", "obowiazuje"],
    ["before the start", "s1", null, "s2", "jeszcze-nie"],
    ["at the start scene itself", "s1", null, "s1", "obowiazuje"],
    ["after the start", "s1", null, "s3", "obowiazuje"],
    ["before the end", null, "s3", "s1", "obowiazuje"],
    ["at the end scene itself", null, "s3", "s3", "juz-nie"],
    ["at a scene tied with the end scene", null, "s3", "s4", "juz-nie"],
    ["after the end", null, "s1", "s3", "juz-nie"],
    ["inside the range", "s2", "s3", "s1", "obowiazuje"],
    // a start or end without a position leaves the fact open on that side
    ["start scene trashed", "s5", null, "s2", "obowiazuje"],
    ["start scene purged", "gone", null, "s2", "obowiazuje"],
    ["end scene purged", null, "gone", "s4", "obowiazuje"],
    ["end scene in a trashed chapter", null, "s0", "s4", "obowiazuje"],
    // a scene without a position sees every fact as holding
    ["trashed scene", "s4", null, "s5", "obowiazuje"],
    ["not a scene", "s4", null, "K1", "obowiazuje"],
    ["unknown id", null, "s1", "nope", "obowiazuje"],
  ])("%s", (_name, validFrom, validTo, sceneId, expected) => {
    expect(factValidity(fact("f", "x", { validFrom, validTo }), sceneId, positions)).toBe(expected);
  });

  test("a scene moved before the start sees the fact as not yet holding", () => {
    const f = fact("f", "Mira ginie", { validFrom: "s3" });
    expect(factValidity(f, "s4", chronoPositions(nodes, scenes))).toBe("obowiazuje");
    const moved = { ...scenes, s4: plan("s4", { chronoKey: 2 }) };
    expect(factValidity(f, "s4", chronoPositions(nodes, moved))).toBe("jeszcze-nie");
  });
});
