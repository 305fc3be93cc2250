import { describe, expect, it } from "vitest";
import type { Card, Link, NodeKind, RecordMap, TreeNode } from "../data/records";
import { byId, card, link, node } from "../test/story_fixture";
import { THREAD_PALETTE, threadColors } from "./thread_colors";
import { moveCursor } from "./thread_matrix";
import { cellTooltip, dotSize, openThreads, threadMatrix, threadScenes, threadSuffix } from "./thread_matrix_data";

// A small book built by hand: the rules are pure, so no project is needed.
function book(spec: Array<[id: string, kind: NodeKind, parent: string | null, trashed?: boolean, title?: string]>): RecordMap<TreeNode> {
  return byId(
    spec.map(([id, kind, parentId, trashed, title], i) =>
      node(id, kind, parentId, `a${String(i).padStart(3, "0")}`, { title: title ?? "", deletedAt: trashed ? 1 : null }),
    ),
  );
}

const thread = (id: string, sortKey: string, values: Record<string, string> = {}, trashed = false): Card =>
  card(id, "watek", id, values, { sortKey, deletedAt: trashed ? 1 : null });

const cards = (...list: Card[]): RecordMap<Card> => byId(list);

const links = (...pairs: Array<[scene: string, thread: string, label?: string]>): RecordMap<Link> =>
  byId(pairs.map(([fromId, toId, label], i) => link(`l${i}`, fromId, toId, "scena-watek", label)));

// Chapter c1 (scenes s1–s3), c2 (only a trashed scene), act A with c3 (s4, and
// trashed s5) and c4 (no scenes), c5 in the trash with s6, c6 (s7).
const NODES = book([
  ["c1", "chapter", null],
  ["s1", "scene", "c1", false, "Jeden"],
  ["s2", "scene", "c1", false, "Dwa"],
  ["s3", "scene", "c1", false, "Trzy"],
  ["c2", "chapter", null],
  ["sx", "scene", "c2", true],
  ["A", "act", null],
  ["c3", "chapter", "A", false, "Bal"],
  ["s4", "scene", "c3"],
  ["s5", "scene", "c3", true],
  ["c4", "chapter", "A"],
  ["c5", "chapter", null, true],
  ["s6", "scene", "c5"],
  ["c6", "chapter", null],
  ["s7", "scene", "c6"],
]);

describe("the thread matrix", () => {
  it("has a column for each chapter with a scene outside the trash, numbered among those only", () => {
    const { chapters } = threadMatrix(NODES, {}, {});
    // The tree numbers these chapters 1, 3 and 5 (c2 and c4 are empty of live scenes).
    expect(chapters.map((c) => [c.id, c.number, c.title])).toEqual([
      ["c1", 1, "Rozdział 1"],
      ["c3", 2, "Bal"],
      ["c6", 3, "Rozdział 5"],
    ]);
  });

  it("counts each thread's links from the chapter's live scenes, rows by order key without trashed threads", () => {
    const entities = cards(thread("b", "a2"), thread("a", "a1"), thread("gone", "a0", {}, true));
    const matrix = threadMatrix(
      NODES,
      entities,
      links(["s1", "a"], ["s2", "a"], ["s3", "a"], ["s4", "a"], ["s5", "a"], ["sx", "a"], ["s6", "a"], ["s7", "b"], ["s1", "gone"], ["s7", "missing"]),
    );
    expect(matrix.rows.map((r) => [r.thread.id, r.cells])).toEqual([
      ["a", [{ column: 0, count: 3 }, { column: 1, count: 1 }]],
      ["b", [{ column: 2, count: 1 }]],
    ]);
  });

  it("ignores links of other types", () => {
    const other = byId([link("l", "s1", "a", "scena-postac")]);
    expect(threadMatrix(NODES, cards(thread("a", "a1")), other).rows[0]!.cells).toEqual([]);
  });

  it.each([
    [{}, " · wątek"],
    [{ typ: "tajemnica", status: "otwarty" }, " · tajemnica"],
    [{ typ: "tajemnica", status: "rozwiązany" }, " · tajemnica, rozwiązany"],
    [{ status: "rozwija się" }, " · wątek, rozwija się"],
    [{ typ: "romans", status: "" }, " · romans"],
  ])("reads %j after the name as %j", (values, suffix) => {
    expect(threadSuffix(thread("t", "a0", values))).toBe(suffix);
  });

  it.each([
    [1, 9, "Bal: 1 scena"],
    [2, 12, "Bal: 2 sceny"],
    [3, 15, "Bal: 3 sceny"],
    [4, 18, "Bal: 4 sceny"],
    [5, 18, "Bal: 5 scen"],
    [12, 18, "Bal: 12 scen"],
    [22, 18, "Bal: 22 sceny"],
  ])("draws %i scenes as a dot of %i px named %j", (r, size, tooltip) => {
    expect(dotSize(r)).toBe(size);
    expect(cellTooltip("Bal", r)).toBe(tooltip);
  });
});

describe("thread colours", () => {
  const nine = Array.from({ length: 9 }, (_, i) => thread(`t${i}`, `a${i}`));

  it("give each thread the palette entry at its index by order key, wrapping after eight", () => {
    const colors = threadColors(cards(...[...nine].reverse()));
    expect(nine.map((t) => colors.get(t.id))).toEqual([...THREAD_PALETTE, THREAD_PALETTE[0]]);
  });

  it("stay with every thread when another goes to the trash, and ignore other cards", () => {
    const before = threadColors(cards(...nine));
    const trashed = nine.map((t) => (t.id === "t1" ? { ...t, deletedAt: 5 } : t));
    const character = card("p", "postac", "Ola", {}, { sortKey: "a0" });
    expect(threadColors(cards(...trashed, character))).toEqual(before);
  });
});

describe("open mysteries and promises", () => {
  it.each([
    ["tajemnica", "", true],
    ["tajemnica", "rozwija się", true],
    ["zapowiedź / obietnica", "otwarty", true],
    ["tajemnica", "rozwiązany", false],
    ["zapowiedź / obietnica", "porzucony", false],
    ["romans", "otwarty", false],
    ["", "", false],
  ])("a thread of type %j and status %j is listed: %s", (typ, status, listed) => {
    const open = openThreads(NODES, cards(thread("t", "a0", { typ, status })), {});
    expect(open.length === 1).toBe(listed);
  });

  it("names the earliest scene in reading order, not the first linked, and skips the trash", () => {
    const entities = cards(
      thread("late", "a0", { typ: "tajemnica" }),
      thread("none", "a1", { typ: "tajemnica" }),
      thread("gone", "a2", { typ: "tajemnica" }, true),
    );
    // Links are met in the order they were made: s3 before s1.
    const open = openThreads(NODES, entities, links(["s3", "late"], ["s1", "late"], ["sx", "none"], ["s6", "none"]));
    expect(open.map((o) => [o.thread.id, o.firstScene?.id ?? null])).toEqual([
      ["late", "s1"],
      ["none", null],
    ]);
  });
});

describe("a thread's scenes", () => {
  it("are its live scenes in reading order, each with its link", () => {
    const list = threadScenes(NODES, links(["s7", "a", "zwrot"], ["s2", "a"], ["s5", "a"], ["s1", "b"]), "a");
    expect(list.map((e) => [e.scene.id, e.link.label])).toEqual([
      ["s2", ""],
      ["s7", "zwrot"],
    ]);
  });
});

describe("the matrix keys", () => {
  // Rows: dots at columns 1, 5, 9; none; dots at 4 and 8.
  const rows = [
    { thread: thread("a", "a0"), cells: [1, 5, 9].map((column) => ({ column, count: 1 })) },
    { thread: thread("b", "a1"), cells: [] },
    { thread: thread("c", "a2"), cells: [4, 8].map((column) => ({ column, count: 1 })) },
  ];

  it.each([
    [{ row: 0, dot: -1 }, "ArrowRight", { row: 0, dot: 0 }],
    [{ row: 0, dot: 2 }, "ArrowRight", null],
    [{ row: 0, dot: 0 }, "ArrowLeft", { row: 0, dot: -1 }],
    [{ row: 0, dot: -1 }, "ArrowLeft", null],
    [{ row: 0, dot: 1 }, "ArrowDown", { row: 1, dot: -1 }],
    [{ row: 1, dot: -1 }, "ArrowDown", { row: 2, dot: -1 }],
    [{ row: 2, dot: -1 }, "ArrowDown", null],
    [{ row: 0, dot: -1 }, "ArrowUp", null],
    [{ row: 0, dot: 2 }, "ArrowDown", { row: 1, dot: -1 }],
    [{ row: 2, dot: 1 }, "ArrowUp", { row: 1, dot: -1 }],
    [{ row: 2, dot: 0 }, "Home", { row: 0, dot: -1 }],
    [{ row: 0, dot: 1 }, "End", { row: 2, dot: -1 }],
    [{ row: 0, dot: 0 }, "x", null],
  ])("from %j the key %s goes to %j", (from, key, to) => {
    expect(moveCursor(rows, from, key)).toEqual(to);
  });

  it.each([
    // Column 8 is nearer to 9 than to 5; column 4 nearer to 5 than to 1.
    [{ row: 1, dot: 1 }, "ArrowUp", { row: 0, dot: 2 }],
    [{ row: 1, dot: 0 }, "ArrowUp", { row: 0, dot: 1 }],
    [{ row: 0, dot: 0 }, "ArrowDown", { row: 1, dot: 0 }],
    [{ row: 0, dot: 2 }, "ArrowDown", { row: 1, dot: 1 }],
  ])("between rows with dots, from %j the key %s keeps to the nearest column: %j", (from, key, to) => {
    expect(moveCursor([rows[0]!, rows[2]!], from, key)).toEqual(to);
  });
});
