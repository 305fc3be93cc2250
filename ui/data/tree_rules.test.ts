import { describe, expect, it } from "vitest";
import type { NodeKind, TreeNode } from "./records";
import {
  canHold,
  chapterNumbers,
  childrenOf,
  descendantsOf,
  displayTitle,
  isInside,
  moveSlot,
  placeNear,
  restoreSet,
  scenesInOrder,
  slotAfter,
  trashEntries,
  trashSet,
  type NodeMap,
} from "./tree_rules";
import { nodePurgeConfirmation, trashConfirmation } from "./tree_confirm";

type Line = [id: string, parentId: string | null, kind: NodeKind, sortKey: string, deletedAt?: number | null, title?: string];

function tree(lines: Line[]): NodeMap {
  return Object.fromEntries(
    lines.map(([id, parentId, kind, sortKey, deletedAt = null, title = ""]) => [
      id,
      { id, parentId, kind, sortKey, deletedAt, title, summary: "" } satisfies TreeNode,
    ]),
  );
}

// A book with a top-level chapter, three acts (the middle one trashed) and
// trashed pieces inside. Keys are chosen so that byte order differs from a
// case-blind or locale order ("Zz" sorts before "a0").
const book = tree([
  ["C0", null, "chapter", "Zz"],
  ["A1", null, "act", "a0"],
  ["C1", "A1", "chapter", "a0"],
  ["C2", "A1", "chapter", "a1", 100],
  ["C3", "A1", "chapter", "a2", null, "Powrót"],
  ["A2", null, "act", "a1", 200],
  ["C4", "A2", "chapter", "a0", 200],
  ["A3", null, "act", "b00", null, "   "],
  ["S1", "C0", "scene", "a0"],
  ["S2", "C1", "scene", "a0", null, "Świt"],
  ["S3", "C1", "scene", "a0V", 300],
  ["S4", "C1", "scene", "a1"],
  ["S5", "C3", "scene", "a0"],
  ["S6", "C2", "scene", "a0", 100],
  ["S7", "C4", "scene", "a0", 200],
]);
const ids = (nodes: TreeNode[]) => nodes.map((n) => n.id);

describe("tree rules", () => {
  it("allows acts and chapters at the top, chapters in acts, scenes in chapters, nothing in scenes", () => {
    const parents = [null, "act", "chapter", "scene"] as const;
    const kinds: NodeKind[] = ["act", "chapter", "scene"];
    const allowed = parents.map((p) => kinds.filter((k) => canHold(p, k)));
    expect(allowed).toEqual([["act", "chapter"], ["chapter"], ["scene"], []]);
  });

  it("lists children by key in byte order, trashed ones only when asked", () => {
    expect(ids(childrenOf(book, null))).toEqual(["C0", "A1", "A3"]);
    expect(ids(childrenOf(book, null, true))).toEqual(["C0", "A1", "A2", "A3"]);
    expect(ids(childrenOf(book, "C1"))).toEqual(["S2", "S4"]);
  });

  it("lists descendants, trashed ones included, each before its own", () => {
    expect(ids(descendantsOf(book, "A1"))).toEqual(["C1", "S2", "S3", "S4", "C2", "S6", "C3", "S5"]);
    expect(descendantsOf(book, "S1")).toEqual([]);
    expect(isInside(book, "A1", "S4")).toBe(true);
    expect(isInside(book, "S4", "A1")).toBe(false);
    expect(isInside(book, "C1", "C1")).toBe(false);
  });

  it.each([
    [null, ["S1", "S2", "S4", "S5"]],
    ["A1", ["S2", "S4", "S5"]],
    ["C1", ["S2", "S4"]],
    ["S3", ["S3"]],
    ["A2", []],
  ] as [string | null, string[]][])("reads the scenes under %s in order, skipping the trash", (root, expected) => {
    expect(ids(scenesInOrder(book, root))).toEqual(expected);
  });

  it("numbers chapters across acts and makes up titles for untitled nodes", () => {
    expect([...chapterNumbers(book)]).toEqual([
      ["C0", 1],
      ["C1", 2],
      ["C3", 3],
    ]);
    const titles = Object.fromEntries(Object.values(book).map((n) => [n.id, displayTitle(n, book)]));
    expect(titles).toEqual({
      C0: "Rozdział 1",
      A1: "Akt 1",
      C1: "Rozdział 2",
      C2: "Rozdział",
      C3: "Powrót",
      A2: "Akt",
      C4: "Rozdział",
      A3: "Akt 2",
      S1: "Scena bez tytułu",
      S2: "Świt",
      S3: "Scena bez tytułu",
      S4: "Scena bez tytułu",
      S5: "Scena bez tytułu",
      S6: "Scena bez tytułu",
      S7: "Scena bez tytułu",
    });
    expect(book.A3!.title).toBe("   ");
  });

  it("gives an untitled chapter at the top and one in the following act the numbers 1 and 2", () => {
    const nodes = tree([
      ["T", null, "chapter", "a0"],
      ["A", null, "act", "a1"],
      ["K", "A", "chapter", "a0"],
    ]);
    expect([displayTitle(nodes.T!, nodes), displayTitle(nodes.K!, nodes)]).toEqual(["Rozdział 1", "Rozdział 2"]);
  });
});

describe("where nodes go", () => {
  it("puts a new child after the last sibling, trashed ones included, or right after the given one", () => {
    expect(slotAfter(book, "C1")).toEqual({ parentId: "C1", left: "a1", right: null });
    expect(slotAfter(book, "C1", "S2")).toEqual({ parentId: "C1", left: "a0", right: "a0V" });
    expect(slotAfter(book, null)).toEqual({ parentId: null, left: "b00", right: null });
    expect(slotAfter(book, "S1")).toEqual({ parentId: "S1", left: null, right: null });
    // The last scene of a chapter in the trash still holds its key.
    const nodes = tree([
      ["C", null, "chapter", "a0"],
      ["S", "C", "scene", "a0"],
      ["T", "C", "scene", "a1", 5],
    ]);
    expect(slotAfter(nodes, "C")).toEqual({ parentId: "C", left: "a1", right: null });
  });

  it.each([
    ["a chapter into its own scene", "C1", "S2", "inside"],
    ["an act into a chapter", "A1", "C0", "inside"],
    ["a scene to the top level", "S1", null, "inside"],
    ["a scene next to a top-level chapter", "S1", "C0", "after"],
    ["a chapter next to a scene", "C0", "S2", "before"],
    ["a node onto itself", "C1", "C1", "inside"],
    ["an act below its own chapter", "A1", "C1", "after"],
    ["a node that does not exist", "X", "C1", "inside"],
    ["a node onto one that does not exist", "S1", "X", "inside"],
  ] as const)("refuses to move %s", (_, id, target, position) => {
    expect(moveSlot(book, id, target, position)).toBeNull();
  });

  it.each([
    ["a scene into another chapter, after all its scenes", "S1", "C1", "inside", { parentId: "C1", left: "a1", right: null }],
    ["a chapter to the top level", "C1", null, "inside", { parentId: null, left: "b00", right: null }],
    ["a scene before the first", "S4", "S2", "before", { parentId: "C1", left: null, right: "a0" }],
    ["a scene after one followed by a trashed one", "S4", "S2", "after", { parentId: "C1", left: "a0", right: "a0V" }],
    ["a scene before its own next sibling", "S2", "S3", "before", { parentId: "C1", left: null, right: "a0V" }],
    ["a chapter after a top-level act", "C3", "A3", "after", { parentId: null, left: "b00", right: null }],
  ] as const)("moves %s", (_, id, target, position, slot) => {
    expect(moveSlot(book, id, target, position)).toEqual(slot);
  });

  // The selection, and where a new node of each kind goes near it.
  const near = tree([
    ["A", null, "act", "a0"],
    ["K1", "A", "chapter", "a0"],
    ["S1", "K1", "scene", "a0"],
    ["S2", "K1", "scene", "a1"],
    ["K2", "A", "chapter", "a1"],
    ["B", null, "act", "a1"],
    ["K3", null, "chapter", "a2"],
    ["KT", "A", "chapter", "a2", 50],
    ["ST", "KT", "scene", "a0", 50],
    ["SX", "K1", "scene", "a2", 60],
  ]);
  it.each([
    ["scene", "S1", { parentId: "K1", afterId: "S1" }],
    ["scene", "K2", { parentId: "K2", afterId: null }],
    ["scene", "A", { parentId: "K3", afterId: null }],
    ["scene", null, { parentId: "K3", afterId: null }],
    ["scene", "ST", { parentId: "K3", afterId: null }],
    ["scene", "SX", { parentId: "K1", afterId: null }],
    ["chapter", "S2", { parentId: "A", afterId: "K1" }],
    ["chapter", "B", { parentId: "B", afterId: null }],
    ["chapter", null, { parentId: null, afterId: null }],
    ["chapter", "ST", { parentId: "A", afterId: null }],
    ["act", "S1", { parentId: null, afterId: "A" }],
    ["act", "K3", { parentId: null, afterId: null }],
  ] as const)("adds a %s near %s", (kind, selected, placement) => {
    expect(placeNear(near, selected, kind)).toEqual(placement);
  });

  it("makes a chapter first for a scene when the book has none", () => {
    const acts = tree([["A", null, "act", "a0"], ["KT", "A", "chapter", "a0", 9]]);
    expect(placeNear(acts, "A", "scene")).toEqual({ chapterParentId: "A" });
    expect(placeNear(acts, null, "scene")).toEqual({ chapterParentId: null });
    expect(placeNear(acts, "KT", "scene")).toEqual({ chapterParentId: "A" });
  });
});

describe("trash", () => {
  const trashed = tree([
    ["A", null, "act", "a0", 300],
    ["K", "A", "chapter", "a0", 200],
    ["S1", "K", "scene", "a0", 200],
    ["S2", "K", "scene", "a1", 100],
    ["S3", "K", "scene", "a2", 200],
    ["L", "A", "chapter", "a1", 300],
    ["S4", "L", "scene", "a0", 300],
  ]);

  it("trashes a node with the descendants not already in the trash", () => {
    expect(trashSet(book, "C1")).toEqual(["C1", "S2", "S4"]);
    expect(trashSet(book, "X")).toEqual([]);
  });

  it.each([
    ["a chapter: the scenes trashed with it, and its trashed act", "K", ["K", "S1", "S3", "A"]],
    ["a scene: its chapter and act, not its siblings", "S1", ["S1", "K", "A"]],
    ["an act: what went with it", "A", ["A", "L", "S4"]],
    ["a scene trashed on its own", "S2", ["S2", "K", "A"]],
  ])("restores %s", (_, id, expected) => {
    expect(restoreSet(trashed, id)).toEqual(expected);
  });

  it("lists each batch of the trash once, newest first", () => {
    expect(ids(trashEntries(trashed))).toEqual(["A", "K", "S2"]);
    expect(ids(trashEntries(book))).toEqual(["S3", "A2", "C2"]);
  });

  it.each([
    ["a scene with words", "S2", { S2: { words: 12, chars: 60 } }, "scenę „Świt” (12 słów)"],
    ["a scene without words", "S4", {}, "scenę „Scena bez tytułu”"],
    ["a chapter with two scenes", "C1", { S2: { words: 1, chars: 5 }, S3: { words: 7, chars: 9 } }, "rozdział „Rozdział 2” razem z 2 scenami (1 słowo)"],
    ["an act with three scenes", "A1", { S5: { words: 3, chars: 9 } }, "akt „Akt 1” razem z 3 scenami (3 słowa)"],
    ["a chapter with one scene", "C3", {}, "rozdział „Powrót” razem z 1 sceną"],
    ["an empty act", "A3", {}, "akt „Akt 2”"],
  ])("asks before trashing %s", (_, id, stats, middle) => {
    const question = trashConfirmation(book, stats, id);
    expect(question).toEqual({
      title: "Przenieść do kosza?",
      text: `Przenieść do kosza ${middle}?\n\nZ kosza (na dole lewego panelu) można wszystko przywrócić.`,
      confirm: "Do kosza",
      cancel: "Anuluj",
    });
  });

  it("asks before deleting for ever, with the words of the whole subtree", () => {
    expect(nodePurgeConfirmation(book, { S2: { words: 2, chars: 1 }, S3: { words: 3, chars: 1 } }, "C1")).toEqual({
      title: "Usunąć na zawsze?",
      text: "„Rozdział 2” zostanie usunięte na zawsze (5 słów). Tego nie da się cofnąć (poza przywróceniem całego projektu z kopii zapasowej).",
      confirm: "Usuń na zawsze",
      cancel: "Anuluj",
    });
    expect(nodePurgeConfirmation(book, {}, "S1").text).toContain("„Scena bez tytułu” zostanie usunięte na zawsze (0 słów).");
  });
});
