import { describe, expect, it } from "vitest";
import { drawMap, type DrawnNode, type MapStyle } from "./relmap_draw";

const style: MapStyle = {
  font: "Serif",
  text: "T",
  muted: "M",
  faint: "F",
  accent: "A",
  border: "B",
  surface: "S1",
  surface2: "S2",
  surface3: "S3",
};

/** A 2D context that records what was drawn with which state. */
function recorder() {
  const calls: { op: string; args: unknown[]; state: Record<string, unknown> }[] = [];
  const state: Record<string, unknown> = { dash: [] };
  const record = (op: string) => (...args: unknown[]) => {
    calls.push({ op, args, state: { ...state } });
    if (op === "setLineDash") state.dash = args[0];
  };
  const ctx = new Proxy(
    {},
    {
      get: (_, key: string) => (key === "measureText" ? (s: string) => ({ width: s.length * 6 }) : record(key)),
      set: (_, key: string, value) => {
        state[key] = value;
        return true;
      },
    },
  ) as unknown as CanvasRenderingContext2D;
  return { ctx, calls };
}

const node = (id: string, changes: Partial<DrawnNode> = {}): DrawnNode => ({ id, name: id, width: 80, at: { x: 0, y: 0 }, character: true, dead: false, ...changes });

describe("drawing the relation map", () => {
  it("draws in map units scaled to device pixels, after clearing the whole canvas", () => {
    const { ctx, calls } = recorder();
    drawMap(ctx, { nodes: [], edges: [], hovered: null }, { scale: 1.5, dx: 10, dy: -4 }, style, 300, 200, 2);
    expect(calls.find((c) => c.op === "clearRect")!.args).toEqual([0, 0, 600, 400]);
    expect(calls.filter((c) => c.op === "setTransform").pop()!.args).toEqual([3, 0, 0, 3, 20, -8]);
  });

  it("gives each kind of node its look and puts labels where they were", () => {
    const { ctx, calls } = recorder();
    const nodes = [
      node("Ala", { at: { x: 10, y: 20 } }),
      node("Wieś", { character: false, at: { x: 100, y: 0 } }),
      node("Jan", { dead: true, at: { x: -50, y: 40 } }),
    ];
    drawMap(ctx, { nodes, edges: [{ from: { x: 0, y: 0 }, to: { x: 100, y: 50 }, label: "brat" }, { from: { x: 0, y: 0 }, to: { x: 9, y: 9 }, label: "" }], hovered: "Wieś" }, { scale: 1, dx: 0, dy: 0 }, style, 10, 10, 1);

    const strokes = calls.filter((c) => c.op === "stroke").map((c) => c.state);
    // The edges in one stroke, then one per node: its colour, hover width and dashes.
    expect(strokes.map((s) => [s.strokeStyle, s.lineWidth, (s.dash as number[]).join(",")])).toEqual([
      ["F", 1.4, ""],
      ["A", 1.4, ""],
      ["B", 2.2, ""],
      ["F", 1.4, "4,3"],
    ]);
    expect(calls.filter((c) => c.op === "fill").map((c) => c.state.fillStyle)).toEqual(["S1", "S2", "S3"]);

    const texts = calls.filter((c) => c.op === "fillText").map((c) => [c.args[0], c.args[1], c.args[2], c.state.font, c.state.fillStyle]);
    expect(texts).toEqual([
      ["brat", 50, 20, "11.5px Serif", "M"],
      ["Ala", 10, 25, "600 13px Serif", "T"],
      ["Wieś", 100, 5, "13px Serif", "T"],
      ["Jan", -50, 45, "600 13px Serif", "M"],
    ]);
    // Only the dead one is struck through, across its name.
    expect(calls.filter((c) => c.op === "fillRect").map((c) => c.args)).toEqual([[-59, 40.5, 18, 1]]);
  });
});
