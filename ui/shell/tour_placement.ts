// Where the tour's pop-up goes beside the element a step points at.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PopupPlace {
  left: number;
  top?: number;
  /** Distance from the window's bottom edge, for a pop-up above the element. */
  bottom?: number;
}

export const POPUP_WIDTH = 340;
export const HIGHLIGHT_MARGIN = 6;

/** The cleared rectangle around a highlighted element: 6 px larger on every side. */
export function highlightRect(r: Rect): Rect {
  const m = HIGHLIGHT_MARGIN;
  return { left: r.left - m, top: r.top - m, width: r.width + 2 * m, height: r.height + 2 * m };
}

export function popupPlace(r: Rect, w: number, h: number): PopupPlace {
  const right = r.left + r.width;
  const bottom = r.top + r.height;
  const x = Math.max(12, Math.min(r.left + r.width / 2 - POPUP_WIDTH / 2, w - (POPUP_WIDTH + 12)));
  // A large element (the writing area) carries the pop-up inside itself.
  if (r.height > h / 2 && r.width > 0.3 * w) return { left: x, top: r.top + 0.4 * r.height };
  if (bottom + 220 < h) return { left: x, top: bottom + 12 };
  if (r.top - 220 > 0) return { left: x, bottom: h - (r.top - 12) };
  if (right + 364 < w) return { left: right + 12, top: Math.max(12, r.top + 20) };
  return { left: Math.max(12, r.left - 352), top: Math.max(12, r.top + 20) };
}
