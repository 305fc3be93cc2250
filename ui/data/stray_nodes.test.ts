import { describe, expect, it } from "vitest";
import { containStrayNodes } from "./stray_nodes";
import { byId, node } from "../test/story_fixture";
import type { NodeKind, TreeNode } from "./records";

const n = (id: string, kind: NodeKind, parentId: string | null) => node(id, kind, parentId, "a0");
const parents = (nodes: Record<string, TreeNode>) =>
  Object.fromEntries(Object.values(nodes).map((x) => [x.id, x.parentId]));

describe("containStrayNodes", () => {
  it("gives back the same map when every node is in place", () => {
    const nodes = byId([n("A", "act", null), n("K", "chapter", "A"), n("S", "scene", "K"), n("L", "chapter", null)]);
    expect(containStrayNodes(nodes)).toBe(nodes);
  });

  it.each<[what: string, nodes: TreeNode[], expected: Record<string, string | null>]>([
    [
      "a missing parent: the node goes to the top level with what is under it",
      [n("K", "chapter", "GONE"), n("S", "scene", "K")],
      { K: null, S: "K" },
    ],
    [
      "a ring of three chapters: the smallest id goes up first, the others follow where they may sit",
      [n("K2", "chapter", "K1"), n("K3", "chapter", "K2"), n("K1", "chapter", "K3"), n("S", "scene", "K2")],
      { K1: null, K2: null, K3: null, S: "K2" },
    ],
    [
      "a node that is its own parent",
      [n("K", "chapter", "K"), n("S", "scene", "K")],
      { K: null, S: "K" },
    ],
    [
      "a chapter hanging under a ring of acts",
      [n("A", "act", "B"), n("B", "act", "A"), n("K", "chapter", "B")],
      { A: null, B: null, K: "B" },
    ],
    [
      "a scene under a scene goes to the chapter above",
      [n("K", "chapter", null), n("S1", "scene", "K"), n("S2", "scene", "S1"), n("S3", "scene", "S2")],
      { K: null, S1: "K", S2: "K", S3: "K" },
    ],
    [
      "a chapter under a scene goes to the act above",
      [n("A", "act", null), n("K", "chapter", "A"), n("S", "scene", "K"), n("L", "chapter", "S")],
      { A: null, K: "A", S: "K", L: "A" },
    ],
    [
      "a scene with no chapter above it ends at the top level",
      [n("A", "act", null), n("S", "scene", "A")],
      { A: null, S: null },
    ],
  ])("%s", (_, list, expected) => {
    const nodes = byId(list);
    const contained = containStrayNodes(nodes);
    expect(parents(contained)).toEqual(expected);
    // The input is never changed: the file's rows stay what they were.
    expect(parents(nodes)).toEqual(Object.fromEntries(list.map((x) => [x.id, x.parentId])));
  });

  it("breaks a ring of twenty thousand nodes without running out of stack", () => {
    const count = 20_000;
    const list = Array.from({ length: count }, (_, i) => n(`K${i}`, "chapter", `K${(i + 1) % count}`));
    const contained = containStrayNodes(byId(list));
    expect(Object.values(contained).every((x) => x.parentId === null)).toBe(true);
  });
});
