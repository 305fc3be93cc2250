import { describe, expect, it } from "vitest";
import { dropKeys, sideOfRow, stepTarget, type ChronoRow, type RowSide } from "./timeline_drop";

/** Rows for scenes s1, s2, … in book order with the given positions, sorted as the timeline sorts them. */
function rowsOf(positions: readonly number[]): ChronoRow[] {
  return positions
    .map((position, i) => ({ id: `s${i + 1}`, position, book: i + 1 }))
    .sort((a, b) => a.position - b.position || a.book - b.book);
}

/** The ids in timeline order once the changes are stored. */
function afterDrop(rows: readonly ChronoRow[], changes: ReadonlyArray<{ id: string; chronoKey: number }>): string[] {
  const keys = new Map(changes.map((c) => [c.id, c.chronoKey]));
  return rows
    .map((r) => ({ ...r, position: keys.get(r.id) ?? r.position }))
    .sort((a, b) => a.position - b.position || a.book - b.book)
    .map((r) => r.id);
}

/** The ids in timeline order when the dragged row is put at the drop place by hand. */
function expectedOrder(rows: readonly ChronoRow[], dragged: string, target: string, side: RowSide): string[] {
  const ids = rows.map((r) => r.id).filter((id) => id !== dragged);
  const at = ids.indexOf(target) + (side === "after" ? 1 : 0);
  ids.splice(at, 0, dragged);
  return ids;
}

const TIGHT = 1 + Number.EPSILON; // no number lies between 1 and this

describe("the keys a drop stores", () => {
  it.each([
    // name, positions of s1…, dragged, target, side, stored keys
    ["before the first row", [1, 2, 3, 4, 5], "s4", "s1", "before", [["s4", 0]]],
    ["between the first and the second", [1, 2, 3, 4, 5], "s5", "s1", "after", [["s5", 1.5]]],
    ["the same gap from the row below", [1, 2, 3, 4, 5], "s5", "s2", "before", [["s5", 1.5]]],
    ["after the last row", [1, 2, 3, 4, 5], "s1", "s5", "after", [["s1", 6]]],
    ["onto itself", [1, 2, 3, 4, 5], "s3", "s3", "before", []],
    ["just below the row above it", [1, 2, 3, 4, 5], "s3", "s2", "after", []],
    ["just above the row below it", [1, 2, 3, 4, 5], "s3", "s4", "before", []],
    ["onto a row that is not there", [1, 2, 3], "s3", "s9", "before", []],
    // s1 and s3 share 5; book order puts s2 between them once it has 5 too
    ["between tied rows in book order", [5, 2, 5, 4, 6], "s2", "s1", "after", [["s2", 5]]],
    // s2 and s5 share 2; s7 comes after s5 in the book, so s7 and s5 are spread between 2 and 3
    ["between tied rows against book order", [1, 2, 3, 4, 2, 6, 7], "s7", "s2", "after", [["s7", 2.3], ["s5", 2.7]]],
    // the tied rows are the last ones: the range runs to their position plus one
    ["between tied rows at the end", [1, 2, 2, 0], "s4", "s2", "after", [["s4", 2.3], ["s3", 2.7]]],
    ["no room left between the neighbours", [1, TIGHT, 3, 4], "s4", "s1", "after", [["s4", 1.7], ["s2", 2.3]]],
  ] as const)("%s", (_name, positions, dragged, target, side, stored) => {
    const rows = rowsOf(positions);
    const changes = dropKeys(rows, dragged, { targetId: target, position: side });
    expect(changes.map((c) => [c.id, c.chronoKey])).toEqual(stored.map(([id, key]) => [id, key]));
    expect(afterDrop(rows, changes)).toEqual(
      changes.length === 0 ? rows.map((r) => r.id) : expectedOrder(rows, dragged, target, side),
    );
  });

  it("lands every row exactly where it is dropped, among ties and crowded keys, and writes nothing for a move in place", () => {
    const positions = [3, 1, 3, 3, 2, 1 + Number.EPSILON, 1, 8, 3, 2.5];
    const rows = rowsOf(positions);
    for (const dragged of rows) {
      for (const target of rows) {
        for (const side of ["before", "after"] as const) {
          const changes = dropKeys(rows, dragged.id, { targetId: target.id, position: side });
          const wanted = target.id === dragged.id ? rows.map((r) => r.id) : expectedOrder(rows, dragged.id, target.id, side);
          const inPlace = wanted.join() === rows.map((r) => r.id).join();
          expect(changes.length === 0, `${dragged.id} ${side} ${target.id}`).toBe(inPlace);
          expect(afterDrop(rows, changes), `${dragged.id} ${side} ${target.id}`).toEqual(wanted);
        }
      }
    }
  });

  it("dropping many times into one gap keeps landing in it", () => {
    let rows = rowsOf([1, 2, 3]);
    for (let i = 0; i < 80; i++) {
      // move the last row between the first two, again and again
      const dragged = rows[rows.length - 1]!.id;
      const changes = dropKeys(rows, dragged, { targetId: rows[0]!.id, position: "after" });
      const wanted = expectedOrder(rows, dragged, rows[0]!.id, "after");
      const keys = new Map(changes.map((c) => [c.id, c.chronoKey]));
      rows = rows
        .map((r) => ({ ...r, position: keys.get(r.id) ?? r.position }))
        .sort((a, b) => a.position - b.position || a.book - b.book);
      expect(rows.map((r) => r.id)).toEqual(wanted);
    }
  });
});

describe("keyboard steps", () => {
  const rows = rowsOf([1, 2, 3]);
  it.each([
    [1, -1, { targetId: "s1", position: "before" }],
    [1, 1, { targetId: "s3", position: "after" }],
    [0, -1, null],
    [2, 1, null],
  ] as const)("row %i moved by %i drops at %o", (index, direction, target) => {
    expect(stepTarget(rows, index, direction)).toEqual(target);
  });

  it("a step is a real move of one row", () => {
    const target = stepTarget(rows, 2, -1)!;
    expect(afterDrop(rows, dropKeys(rows, "s3", target))).toEqual(["s1", "s3", "s2"]);
  });
});

it("the upper half of a row takes a drop before it, the lower half after it", () => {
  expect([sideOfRow(100, 100, 30), sideOfRow(114, 100, 30), sideOfRow(115, 100, 30), sideOfRow(129, 100, 30)]).toEqual([
    "before",
    "before",
    "after",
    "after",
  ]);
});
