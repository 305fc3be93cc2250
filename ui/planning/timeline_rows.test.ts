import { describe, expect, it } from "vitest";
import type { ScenePlan } from "../data/records";
import { byId, card, link, node, plan } from "../test/story_fixture";
import { timelineCells, timelineRows } from "./timeline_rows";

/** Chapter c1 with scenes s1…s5 in book order; chapter c2 (titled "Powrót") holds s5. */
const nodes = byId([
  node("c1", "chapter", null, "a0", { title: "" }),
  node("c2", "chapter", null, "a1", { title: "Powrót" }),
  node("s1", "scene", "c1", "a0"),
  node("s2", "scene", "c1", "a1"),
  node("s3", "scene", "c1", "a2"),
  node("s4", "scene", "c1", "a3"),
  node("s5", "scene", "c2", "a0"),
  node("gone", "scene", "c2", "a1", { deletedAt: 5 }),
]);

const withKeys = (keys: Record<string, number>) =>
  byId(Object.entries(keys).map(([id, chronoKey]) => ({ ...plan(id, { chronoKey }), id }))) as unknown as Record<string, ScenePlan>;

describe("rows in story time", () => {
  it.each([
    ["no keys: book order", {}, ["s1", "s2", "s3", "s4", "s5"], []],
    ["the 4th before the 1st", { s4: 0 }, ["s4", "s1", "s2", "s3", "s5"], ["s4"]],
    ["the 5th between the 1st and 2nd", { s5: 1.5 }, ["s1", "s5", "s2", "s3", "s4"], ["s5"]],
    ["a tie keeps book order", { s3: 1 }, ["s1", "s3", "s2", "s4", "s5"], ["s3"]],
    // s1 happens last: every scene after it in the book stands below the largest position so far
    ["the first happens last", { s1: 10 }, ["s2", "s3", "s4", "s5", "s1"], ["s2", "s3", "s4", "s5"]],
    // s2 is late, s3 is not earlier than everything before it but below s2's 7
    ["running maximum, not the neighbour", { s2: 7, s3: 5, s4: 8 }, ["s1", "s3", "s5", "s2", "s4"], ["s3", "s5"]],
    ["a trashed scene is no row and counts nowhere", { gone: 0 }, ["s1", "s2", "s3", "s4", "s5"], []],
  ] as const)("%s", (_name, keys, order, flashbacks) => {
    const rows = timelineRows(nodes, withKeys(keys));
    expect(rows.map((r) => r.id)).toEqual(order);
    expect(rows.filter((r) => r.flashback).map((r) => r.id)).toEqual(flashbacks);
  });

  it("gives each row its book number, chapter title and time label", () => {
    const rows = timelineRows(nodes, { ...withKeys({ s5: 0 }), s2: plan("s2", { timeLabel: "świt" }) });
    expect(rows.slice(0, 3).map((r) => [r.id, r.book, r.chapter, r.position, r.timeLabel])).toEqual([
      ["s5", 5, "Powrót", 0, ""],
      ["s1", 1, "Rozdział 1", 1, ""],
      ["s2", 2, "Rozdział 1", 2, "świt"],
    ]);
  });
});

describe("columns and dots", () => {
  const entities = byId([
    card("zenon", "postac", "Zenon"),
    card("lucja", "postac", "Łucja"),
    card("lena", "postac", "Lena"),
    card("ania", "postac", "Ania"),
    card("kosz", "postac", "Kosz", {}, { deletedAt: 9 }),
    card("tylko-w-koszu", "postac", "Bartek"),
    card("w2", "watek", "Zemsta", {}, { sortKey: "a0" }),
    card("w1", "watek", "Amulet", {}, { sortKey: "a1" }),
    card("dom", "swiat", "Dom"),
    card("las", "swiat", "Las"),
  ]);
  const links = byId([
    link("l1", "s1", "zenon", "scena-postac"),
    link("l2", "s1", "lucja", "scena-postac"),
    link("l3", "s2", "lena", "scena-postac"),
    link("l4", "s3", "ania", "scena-postac"),
    link("l5", "s3", "kosz", "scena-postac"),
    link("l6", "gone", "tylko-w-koszu", "scena-postac"),
    link("l7", "s1", "dom", "scena-miejsce"),
    link("l8", "s1", "las", "scena-miejsce"),
    link("l9", "s2", "w1", "scena-watek"),
    link("l10", "s4", "w2", "scena-watek"),
  ]);

  it("lists characters linked from the book in Polish order, without trashed ones or ones linked only from the trash", () => {
    const { columns, cells } = timelineCells(nodes, entities, links, "postacie");
    expect(columns.map((c) => c.name)).toEqual(["Ania", "Lena", "Łucja", "Zenon"]);
    expect(cells.get("s1")).toEqual({
      places: "Dom, Las",
      dots: [
        { column: 2, label: "Łucja — Dom, Las" },
        { column: 3, label: "Zenon — Dom, Las" },
      ],
    });
    expect(cells.get("s3")?.dots).toEqual([{ column: 0, label: "Ania" }]);
    expect(cells.has("gone")).toBe(false);
  });

  it("lists threads by order key", () => {
    const { columns, cells } = timelineCells(nodes, entities, links, "watki");
    expect(columns.map((c) => c.id)).toEqual(["w2", "w1"]);
    expect(cells.get("s2")?.dots).toEqual([{ column: 1, label: "Amulet" }]);
    expect(cells.get("s1")).toEqual({ places: "Dom, Las", dots: [] });
  });
});
