import { describe, expect, it } from "vitest";
import { NODE_HEIGHT } from "../data/relmap";
import { hitNode, onNode, panned, revealed, toMap, toScreen, viewTransform } from "./relmap_geometry";

describe("the map's view on screen", () => {
  it.each([
    // A view box wider than the element in proportion is fitted by width and centred vertically, and the other way round.
    { what: "wide view", view: { x: -100, y: -50, w: 200, h: 100 }, w: 400, h: 400, scale: 2, corner: { x: 0, y: 100 } },
    { what: "tall view", view: { x: 0, y: 0, w: 100, h: 200 }, w: 400, h: 200, scale: 1, corner: { x: 150, y: 0 } },
    { what: "same proportions", view: { x: 10, y: 20, w: 300, h: 150 }, w: 600, h: 300, scale: 2, corner: { x: 0, y: 0 } },
  ])("$what: the whole box shows, centred, proportions kept", ({ view, w, h, scale, corner }) => {
    const t = viewTransform(view, w, h);
    expect(t.scale).toBeCloseTo(scale);
    expect(toScreen(t, { x: view.x, y: view.y })).toEqual(corner);
    const far = toScreen(t, { x: view.x + view.w, y: view.y + view.h });
    expect(far.x).toBeCloseTo(w - corner.x);
    expect(far.y).toBeCloseTo(h - corner.y);
  });

  it("turns screen points back into the same map points", () => {
    const t = viewTransform({ x: -317, y: 42, w: 913, h: 388 }, 731, 455);
    for (const p of [{ x: 0, y: 0 }, { x: -250.5, y: 300.25 }, { x: 580, y: 60 }]) {
      const back = toMap(t, toScreen(t, p));
      expect(back.x).toBeCloseTo(p.x, 9);
      expect(back.y).toBeCloseTo(p.y, 9);
    }
  });

  it("does not divide by nothing while the element has no size yet", () => {
    const t = viewTransform({ x: -300, y: -200, w: 600, h: 400 }, 0, 0);
    expect(Number.isFinite(t.scale) && t.scale > 0).toBe(true);
    expect(toMap(t, { x: 5, y: 5 })).toEqual({ x: -295, y: -195 });
  });

  it("pans so that the map point under the pointer follows the pointer", () => {
    const view = { x: 0, y: 0, w: 400, h: 300 };
    const t = viewTransform(view, 800, 600);
    const grabbed = toMap(t, { x: 100, y: 100 });
    const after = viewTransform(panned(view, t, 30, -12), 800, 600);
    expect(toScreen(after, grabbed)).toEqual({ x: 130, y: 88 });
  });
});

describe("what lies under the pointer", () => {
  const nodes = [
    { id: "A", at: { x: 0, y: 0 }, width: 100 },
    { id: "B", at: { x: 60, y: 10 }, width: 80 },
    { id: "C", at: { x: 300, y: 0 }, width: 70 },
  ];
  it.each([
    { p: { x: -49, y: 0 }, id: "A" },
    { p: { x: -51, y: 0 }, id: null },
    { p: { x: 0, y: NODE_HEIGHT / 2 }, id: "A" },
    { p: { x: 0, y: NODE_HEIGHT / 2 + 0.5 }, id: null },
    // Where A and B overlap, B is drawn over A and takes the pointer.
    { p: { x: 30, y: 5 }, id: "B" },
    { p: { x: 334, y: -14 }, id: "C" },
    { p: { x: 200, y: 0 }, id: null },
  ])("at ($p.x, $p.y): $id", ({ p, id }) => {
    expect(hitNode(nodes, p)).toBe(id);
  });

  it("hits a node wherever it is drawn, not where it started", () => {
    const moved = { id: "A", at: { x: 500, y: -200 }, width: 100 };
    expect(onNode(moved, { x: 500, y: -200 })).toBe(true);
    expect(onNode(moved, { x: 0, y: 0 })).toBe(false);
  });
});

describe("bringing a node into view", () => {
  const view = { x: 0, y: 0, w: 400, h: 300 };
  it.each([
    { what: "already inside", p: { x: 200, y: 150 }, to: view },
    { what: "off to the left", p: { x: -100, y: 150 }, to: { ...view, x: -160 } },
    { what: "below and to the right", p: { x: 500, y: 400 }, to: { ...view, x: 160, y: 160 } },
  ])("$what", ({ p, to }) => {
    expect(revealed(view, p, 60)).toEqual(to);
  });

  it("keeps the same view object when nothing moves, so no redraw follows", () => {
    expect(revealed(view, { x: 100, y: 100 }, 60)).toBe(view);
  });
});
