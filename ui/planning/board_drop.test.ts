import { describe, expect, it } from "vitest";
import type { NodeKind, TreeNode } from "../data/records";
import { dropTarget, sideOfCard } from "./board_drop";

const node = (id: string, kind: NodeKind, parentId: string | null, sortKey: string): TreeNode => ({
  id,
  kind,
  parentId,
  sortKey,
  title: "",
  summary: "",
  deletedAt: null,
});
const nodes = Object.fromEntries(
  [
    node("A", "act", null, "a0"),
    node("R1", "chapter", "A", "a0"),
    node("s1", "scene", "R1", "a0"),
    node("s2", "scene", "R1", "a1"),
    node("R2", "chapter", "A", "a1"),
  ].map((n) => [n.id, n]),
);

describe("dropping a scene card", () => {
  it.each([
    [100, "before"],
    [199.9, "before"],
    [200, "after"],
    [299, "after"],
  ])("at x %d over a card from 100 to 300 goes %s it", (x, side) => {
    expect(sideOfCard(x, 100, 200)).toBe(side);
  });

  it.each([
    ["s1", "s2", "after", true],
    ["s1", "R2", "inside", true], // the add card or head of an empty chapter
    ["s1", "A", "inside", false], // a scene never sits in an act
    ["s1", "R1", "before", false], // next to a chapter means in the act
    ["s1", "s1", "after", false],
    ["R1", "s2", "before", false], // a chapter cannot go among scenes
  ])("%s onto %s (%s) is allowed: %s", (dragged, target, position, allowed) => {
    const t = dropTarget(nodes, dragged, target, position as "before" | "after" | "inside");
    expect(t).toEqual(allowed ? { targetId: target, position } : null);
  });
});
