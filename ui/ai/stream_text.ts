// A streamed answer grows with every piece the service sends, often many per
// frame. Drawing each would take time from the author's typing, so the text
// is handed on at most once per animation frame, the latest whole text only.

export interface FrameText {
  /** Takes the whole text so far; it is passed on at the next frame. */
  push(whole: string): void;
  /** Passes on a waiting text at once. */
  flush(): void;
  /** Drops a waiting text. */
  cancel(): void;
}

const nextFrame: (fn: () => void) => number =
  typeof requestAnimationFrame === "function" ? (fn) => requestAnimationFrame(fn) : (fn) => setTimeout(fn, 16) as unknown as number;
const cancelFrame: (id: number) => void =
  typeof cancelAnimationFrame === "function" ? (id) => cancelAnimationFrame(id) : (id) => clearTimeout(id);

export function frameText(show: (whole: string) => void): FrameText {
  let waiting: string | null = null;
  let frame: number | null = null;
  const run = () => {
    frame = null;
    if (waiting === null) return;
    const text = waiting;
    waiting = null;
    show(text);
  };
  return {
    push(whole) {
      waiting = whole;
      frame ??= nextFrame(run);
    },
    flush() {
      if (frame !== null) cancelFrame(frame);
      run();
    },
    cancel() {
      if (frame !== null) cancelFrame(frame);
      frame = null;
      waiting = null;
    },
  };
}
