import { describe, expect, it } from "vitest";
import { memoryStore, setLocalStore } from "./local_store";
import type { Card, Link } from "./records";
import {
  fitView,
  nodeWidth,
  notableStatus,
  readRelmapPositions,
  relmapGraph,
  writeRelmapPositions,
  zoomAround,
} from "./relmap";

function card(id: string, kind: string, changes: Partial<Card> = {}): Card {
  return { id, kind, name: id, values: {}, extra: [], templateId: null, tags: [], folder: "", sortKey: "a0", deletedAt: null, ...changes };
}
const link = (id: string, fromId: string, toId: string, type = "powiazanie"): Link => ({ id, fromId, toId, type, label: "" });

describe("what the relation map shows", () => {
  it("shows living characters and the cards related to them, with the relations between shown cards", () => {
    const entities = Object.fromEntries(
      [
        card("A", "postac"),
        card("B", "postac", { deletedAt: 5 }),
        card("C", "postac"),
        card("P", "swiat"),
        card("Q", "swiat"),
        card("R", "swiat"),
        card("S", "notatka"),
        card("T", "swiat", { deletedAt: 5 }),
      ].map((c) => [c.id, c]),
    );
    const links = Object.fromEntries(
      [
        link("1", "A", "P"),
        link("2", "S", "A"),
        link("3", "P", "S"), // between two shown non-characters: drawn
        link("4", "B", "Q"), // to a trashed character: Q not shown
        link("5", "R", "P"), // R is related to no character
        link("6", "A", "T"), // a trashed end
        link("7", "C", "R", "scena-postac"), // not a relation
        link("8", "C", "C"),
      ].map((l) => [l.id, l]),
    );
    const graph = relmapGraph(entities, links);
    expect(graph.nodes.map((n) => n.card.id)).toEqual(["A", "C", "P", "S"]);
    expect(graph.edges.map((e) => e.id)).toEqual(["1", "2", "3"]);
  });

  it.each([
    ["", "Bez nazwy", 91.5],
    ["Ola", "Ola", 70],
    ["Aleksandra Nowakowska", "Aleksandra Nowakowska", 7.5 * 21 + 24],
  ])("sizes a node named %j", (name, shown, width) => {
    const graph = relmapGraph({ A: card("A", "postac", { name }) }, {});
    expect(graph.nodes[0]).toMatchObject({ name: shown, width });
    expect(nodeWidth(shown)).toBe(width);
  });

  it.each([
    ["nie żyje", "nie żyje"],
    ["żyje", null],
    ["  ", null],
    [undefined, null],
  ])("a character with status %j shows %j", (status, shown) => {
    expect(notableStatus(card("A", "postac", { values: status === undefined ? {} : { status } }))).toBe(shown);
  });
});

describe("remembered positions", () => {
  it("are kept per project and anything unreadable counts as none", () => {
    const store = memoryStore();
    setLocalStore(store);
    writeRelmapPositions("/a.kalamo", { X: { x: 1, y: 2 } });
    expect(store.getItem("kalamo.relmap./a.kalamo")).toBe('{"X":{"x":1,"y":2}}');
    expect(readRelmapPositions("/a.kalamo")).toEqual({ X: { x: 1, y: 2 } });
    expect(readRelmapPositions("/b.kalamo")).toEqual({});
    store.setItem("kalamo.relmap./c", '{"X":{"x":1,"y":"2"},"Y":{"x":3,"y":4}}');
    expect(readRelmapPositions("/c")).toEqual({ Y: { x: 3, y: 4 } });
    store.setItem("kalamo.relmap./d", "{");
    expect(readRelmapPositions("/d")).toEqual({});
  });
});

describe("the view box", () => {
  it.each([
    ["no nodes", [], { x: -300, y: -200, w: 600, h: 400 }],
    ["one node", [{ x: 10, y: 20 }], { x: -190, y: -130, w: 400, h: 300 }],
    [
      "nodes far apart",
      [
        { x: -500, y: 0 },
        { x: 500, y: 400 },
      ],
      { x: -620, y: -80, w: 1240, h: 560 },
    ],
  ])("fits %s", (_, points, view) => {
    expect(fitView(points)).toEqual(view);
  });

  it("zooms around the pointer, which stays on the same point of the map", () => {
    const view = { x: 0, y: 0, w: 1150, h: 575 };
    const zoomed = zoomAround(view, { x: 230, y: 115 }, 1.15);
    expect(zoomed.w).toBeCloseTo(1000, 9);
    expect(zoomed.h).toBeCloseTo(500, 9);
    // The pointer was at a fifth of the width and height; it still is.
    expect((230 - zoomed.x) / zoomed.w).toBeCloseTo(0.2, 9);
    expect((115 - zoomed.y) / zoomed.h).toBeCloseTo(0.2, 9);
    const back = zoomAround(zoomed, { x: 230, y: 115 }, 1 / 1.15);
    expect(back.x).toBeCloseTo(0, 9);
    expect(back.w).toBeCloseTo(1150, 9);
  });
});
