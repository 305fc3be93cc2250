import { describe, expect, it } from "vitest";
import { layoutRelations, type Positions } from "./relmap_layout";

const half = () => 0.5;
const distance = (p: Positions, a: string, b: string) => Math.hypot(p[a]!.x - p[b]!.x, p[a]!.y - p[b]!.y);

/** The root of an increasing function on [lo, hi]. */
function root(f: (d: number) => number, lo: number, hi: number): number {
  for (let i = 0; i < 100; i++) {
    const mid = (lo + hi) / 2;
    if (f(mid) > 0) hi = mid;
    else lo = mid;
  }
  return (lo + hi) / 2;
}

describe("the relation map layout", () => {
  it("starts a lone node on the circle of 220 and lets the origin pull it in, cooling round by round", () => {
    const { A } = layoutRelations({ ids: ["A"], edges: [], fixed: {}, random: half });
    let x = 225;
    let y = 5;
    for (let k = 0; k < 300; k++) {
      x -= 0.01 * x * (1 - k / 300);
      y -= 0.01 * y * (1 - k / 300);
    }
    expect(A!.x).toBeCloseTo(x, 9);
    expect(A!.y).toBeCloseTo(y, 9);
  });

  it("places the i-th of n nodes at angle 2πi/n, offset by up to 10", () => {
    const start = layoutRelations({ ids: ["A", "B", "C", "D"], edges: [], fixed: {}, random: () => 0, rounds: 0 });
    expect(start.A).toEqual({ x: 220, y: 0 });
    expect(start.B!.x).toBeCloseTo(0, 9);
    expect(start.B!.y).toBeCloseTo(220, 9);
    expect(start.C!.x).toBeCloseTo(-220, 9);
    const jittered = layoutRelations({ ids: ["A"], edges: [], fixed: {}, random: () => 0.999, rounds: 0 });
    expect(jittered.A!.x).toBeCloseTo(229.99, 9);
  });

  it("settles two related nodes where repulsion, the edge and the origin's pull balance", () => {
    const p = layoutRelations({ ids: ["A", "B"], edges: [["A", "B"]], fixed: {}, random: half });
    // Symmetric about their centre: each is pulled to the origin by 0.01 × d/2, the edge by (d − 170) × 0.05.
    const balance = (d: number) => 0.01 * (d / 2) + (d - 170) * 0.05 - 60000 / (d * d);
    expect(distance(p, "A", "B")).toBeCloseTo(root(balance, 10, 1000), 3);
    // Their centre, offset by the start's jitter, drifts to the origin as a lone node does.
    let centre = 5;
    for (let k = 0; k < 300; k++) centre -= 0.01 * centre * (1 - k / 300);
    expect((p.A!.x + p.B!.x) / 2).toBeCloseTo(centre, 6);
    expect((p.A!.y + p.B!.y) / 2).toBeCloseTo(centre, 6);
  });

  it("keeps remembered nodes where they were while the others arrange around them", () => {
    const fixed = { A: { x: 40, y: -30 } };
    const p = layoutRelations({ ids: ["A", "B"], edges: [["B", "A"]], fixed, random: half });
    expect(p.A).toEqual({ x: 40, y: -30 });
    // B alone moves: the edge and the repulsion of A against the origin's pull on B.
    const balance = (d: number) => (d - 170) * 0.05 - 60000 / (d * d);
    const d = distance(p, "A", "B");
    expect(d).toBeGreaterThan(150);
    expect(d).toBeLessThan(root(balance, 10, 1000) + 1);
  });

  it("moves a node at most 30 on each axis in a round", () => {
    // B starts one unit above A: the push of 600 is cut to 30.
    const p = layoutRelations({ ids: ["A", "B"], edges: [], fixed: { B: { x: 220, y: 1 } }, random: () => 0, rounds: 1 });
    expect(p.A!.y).toBe(-30);
    expect(p.A!.x).toBeCloseTo(220 - 2.2, 9);
  });

  it("ignores edges to nodes it does not lay out and is the same for the same start", () => {
    const input = { ids: ["A", "B", "C"], edges: [["A", "B"], ["A", "X"]] as [string, string][], fixed: {}, random: half };
    expect(layoutRelations(input)).toEqual(layoutRelations(input));
    expect(Object.keys(layoutRelations(input))).toEqual(["A", "B", "C"]);
  });
});
