import { describe, expect, it } from "vitest";
import { NO_FILTER, cardChoices, filterIsSet, narrators, shownNodes } from "./plan_filter";
import type { Card, Link, NodeKind, ScenePlan, TreeNode } from "./records";
import { childrenOf } from "./tree_rules";

const node = (id: string, kind: NodeKind, parentId: string | null, sortKey: string, deletedAt: number | null = null): TreeNode => ({
  id,
  kind,
  parentId,
  sortKey,
  title: id,
  summary: "",
  deletedAt,
});
const plan = (nodeId: string, pov: string, status: string): ScenePlan => ({
  nodeId,
  pov,
  status,
  goal: "",
  conflict: "",
  consequences: "",
  notes: "",
  chronoKey: null,
  timeLabel: "",
  variantName: "",
});
const byId = <T extends { id: string }>(list: T[]) => Object.fromEntries(list.map((x) => [x.id, x]));

// Act A holds chapter R1 (scenes s1, s2, s3) and R2 (s4); chapter R3 (s5, trashed s6) stands at the top level.
const nodes = byId([
  node("A", "act", null, "a0"),
  node("R1", "chapter", "A", "a0"),
  node("s1", "scene", "R1", "a0"),
  node("s2", "scene", "R1", "a1"),
  node("s3", "scene", "R1", "a2"),
  node("R2", "chapter", "A", "a1"),
  node("s4", "scene", "R2", "a0"),
  node("R3", "chapter", null, "a1"),
  node("s5", "scene", "R3", "a0"),
  node("s6", "scene", "R3", "a1", 5),
]);
const scenes = Object.fromEntries(
  [plan("s1", "Ola", "szkic"), plan("s2", "", "plan"), plan("s3", "Jan", "szkic"), plan("s4", "Ola", "gotowa"), plan("s6", "Ewa", "gotowa")].map(
    (p) => [p.nodeId, p],
  ),
);
const link = (id: string, fromId: string, toId: string, type: string): Link => ({ id, fromId, toId, type, label: "" });
const links = byId([link("1", "s3", "C", "scena-postac"), link("2", "s6", "C", "scena-postac"), link("3", "s1", "W", "scena-watek"), link("4", "s3", "W", "scena-watek")]);

/** The shown tree, depth first, as ids. */
function walk(map: ReturnType<typeof shownNodes>, parentId: string | null = null): string[] {
  return childrenOf(map, parentId).flatMap((n) => [n.id, ...walk(map, n.id)]);
}

describe("the plan filter", () => {
  it("shows the whole tree with no filter set", () => {
    expect(filterIsSet(NO_FILTER)).toBe(false);
    expect(shownNodes(nodes, scenes, links, NO_FILTER)).toBe(nodes);
  });

  it.each([
    ["narrator", { pov: "Ola" }, ["A", "R1", "s1", "R2", "s4"]],
    ["status", { status: "szkic" }, ["A", "R1", "s1", "s3"]],
    ["status nobody has", { status: "poprawki" }, []],
    ["status only a trashed scene has", { status: "gotowa", pov: "Ewa" }, []],
    ["character", { character: "C" }, ["A", "R1", "s3"]],
    ["thread", { thread: "W" }, ["A", "R1", "s1", "s3"]],
    ["every filter at once", { pov: "Jan", status: "szkic", character: "C", thread: "W" }, ["A", "R1", "s3"]],
    ["a scene without a plan", { pov: "Ola", status: "pomysl" }, []],
  ])("by %s keeps the passing scenes and their ancestors", (_, f, ids) => {
    expect(walk(shownNodes(nodes, scenes, links, { ...NO_FILTER, ...f }))).toEqual(ids);
  });

  it("offers the narrators in reading order of first use and the cards by name", () => {
    expect(narrators(nodes, scenes)).toEqual(["Ola", "Jan"]);
    const card = (id: string, kind: string, name: string, deletedAt: number | null = null): Card => ({
      id, kind, name, values: {}, extra: [], templateId: null, tags: [], folder: "", sortKey: "a0", deletedAt,
    });
    const entities = byId([card("1", "postac", "Żaneta"), card("2", "postac", ""), card("3", "postac", "Ćwik"), card("4", "postac", "Ada", 3), card("5", "watek", "Zemsta")]);
    expect(cardChoices(entities, "postac")).toEqual([
      { id: "2", label: "Bez nazwy" },
      { id: "3", label: "Ćwik" },
      { id: "1", label: "Żaneta" },
    ]);
  });
});
