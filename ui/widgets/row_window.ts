// The window of a long list of equal rows that is drawn: only the rows the
// scrolled element shows, with spare rows above and below, so that a list of
// thousands of rows costs what a screenful costs.
import { useEffect, useState, type RefObject } from "react";

/** Rows drawn above and below the visible ones, so that scrolling finds them ready. */
export const OVERSCAN = 12;

export interface RowWindow {
  /** Index of the first drawn row. */
  first: number;
  /** One past the last drawn row. */
  last: number;
}

/**
 * Which rows of `count` rows of `rowHeight` pixels the scrolled element shows,
 * following its scrolling and its size. `offset` is the height of what stands
 * above the first row inside the element (a header), if anything.
 */
export function useRowWindow(body: RefObject<HTMLElement | null>, count: number, rowHeight: number, offset = 0): RowWindow {
  const [view, setView] = useState({ top: 0, height: 0 });
  useEffect(() => {
    const element = body.current;
    if (!element) return;
    let pending = false;
    const measure = () => {
      pending = false;
      // The drawn rows move in steps of half the spare rows, so that scrolling
      // redraws the list only every few rows.
      const step = (OVERSCAN / 2) * rowHeight;
      const top = Math.floor(Math.max(0, element.scrollTop - offset) / step) * step;
      setView((v) => (v.top === top && v.height === element.clientHeight ? v : { top, height: element.clientHeight }));
    };
    const onScroll = () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(measure);
    };
    measure();
    element.addEventListener("scroll", onScroll, { passive: true });
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    resize?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      resize?.disconnect();
    };
  }, [body, rowHeight, offset]);
  // Before the element is laid out its height is unknown: a screenful is drawn.
  const height = view.height > 0 ? view.height : 1000;
  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((view.top + height) / rowHeight) + OVERSCAN + OVERSCAN / 2);
  return { first, last: Math.max(first, last) };
}
