// Positions on a map picture as fractions of its width and height.
import { clampFraction } from "../data/maps";

export interface Fraction {
  x: number;
  y: number;
}

/** A marker moved no further than this on either axis was clicked, not dragged. */
export const CLICK_TOLERANCE = 0.005;

/** The point under the pointer as fractions of the picture's box, clamped to the picture. */
export function pointOnPicture(box: { left: number; top: number; width: number; height: number }, clientX: number, clientY: number): Fraction {
  if (box.width <= 0 || box.height <= 0) return { x: 0, y: 0 };
  return { x: clampFraction((clientX - box.left) / box.width), y: clampFraction((clientY - box.top) / box.height) };
}

/** A marker dragged from `from` by the pointer's move of dx, dy pixels over a picture of the given size. */
export function draggedTo(from: Fraction, dx: number, dy: number, width: number, height: number): Fraction {
  return {
    x: clampFraction(from.x + (width > 0 ? dx / width : 0)),
    y: clampFraction(from.y + (height > 0 ? dy / height : 0)),
  };
}

export function isClick(from: Fraction, to: Fraction): boolean {
  const within = CLICK_TOLERANCE + 1e-9; // 0.5 + 0.005 is a hair over 0.005 away in floating point
  return Math.abs(to.x - from.x) <= within && Math.abs(to.y - from.y) <= within;
}

/** Which way a label or a popup opens near the picture's edges, so it stays over the picture. */
export function anchorOf(at: Fraction): { side: "left" | "centre" | "right"; up: boolean } {
  return { side: at.x < 0.12 ? "left" : at.x > 0.88 ? "right" : "centre", up: at.y > 0.62 };
}
