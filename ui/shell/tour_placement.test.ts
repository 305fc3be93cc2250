import { describe, expect, it } from "vitest";
import { highlightRect, popupPlace } from "./tour_placement";

const W = 1400;
const H = 900;

describe("tour pop-up placement", () => {
  it.each([
    // a large element carries the pop-up inside: x from its centre, 40 % down
    ["inside a large element", { left: 260, top: 80, width: 800, height: 820 }, { left: 490, top: 80 + 328 }],
    ["below a small element with room under it", { left: 350, top: 0, width: 400, height: 44 }, { left: 380, top: 56 }],
    ["above when there is no room below", { left: 600, top: 700, width: 100, height: 100 }, { left: 480, bottom: 900 - 688 }],
    // too tall for above or below: to the right, or else to the left
    ["to the right", { left: 100, top: 100, width: 200, height: 640 }, { left: 312, top: 120 }],
    ["to the left", { left: 1100, top: 100, width: 200, height: 640 }, { left: 748, top: 120 }],
    ["kept 12 px from the left edge", { left: 0, top: 10, width: 40, height: 20 }, { left: 12, top: 42 }],
    ["kept 352 px from the right edge", { left: 1380, top: 10, width: 20, height: 20 }, { left: 1048, top: 42 }],
  ])("%s", (_, rect, place) => {
    expect(popupPlace(rect, W, H)).toEqual(place);
  });

  it("to the left, never beyond the window's left edge, and never above its top", () => {
    expect(popupPlace({ left: 200, top: -50, width: 100, height: 300 }, 600, 260)).toEqual({ left: 12, top: 12 });
  });

  it("clears 6 px around the element", () => {
    expect(highlightRect({ left: 10, top: 20, width: 100, height: 50 })).toEqual({ left: 4, top: 14, width: 112, height: 62 });
  });
});
