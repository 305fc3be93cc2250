// Moments of start-up (bundle run, project list painted, first tree painted),
// marked in the page's timeline. When the host is started to trace its
// start-up, the page is loaded with `?trace=startup` and each moment is also
// written to the console (which the host then passes to its output) as
// `kalamo-startup|name|wall-clock ms`, to be set against the launch time.
import { messageHandler, postJson } from "./transport";

const marked = new Set<string>();
const waiting = new Set<string>();

function tracing(): boolean {
  return typeof location !== "undefined" && new URLSearchParams(location.search).get("trace") === "startup";
}

/** Marks a moment of start-up now; only its first time counts. */
export function startupMark(name: string): void {
  if (marked.has(name)) return;
  marked.add(name);
  performance.mark(`kalamo:${name}`);
  if (tracing()) console.info(`kalamo-startup|${name}|${(performance.timeOrigin + performance.now()).toFixed(1)}`);
}

/** Runs `work` once the current frame has been drawn; the returned function cancels it. */
export function afterPaint(work: () => void): () => void {
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(work, 0);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  // A task queued from inside the frame runs once that frame has been drawn.
  const frame = requestAnimationFrame(() => (timer = setTimeout(work, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/** Marks a moment once what was just committed has been painted. */
export function markWhenPainted(name: string): void {
  if (marked.has(name) || waiting.has(name)) return;
  waiting.add(name);
  afterPaint(() => {
    startupMark(name);
    firstScreenPainted();
  });
}

let toldPainted = false;

/**
 * Tells the host that the first screen (the list, or a novel opened at once)
 * has been drawn: the host then loads what the first screen does not need,
 * such as the spelling dictionary, which would otherwise hold the window back.
 */
export function firstScreenPainted(): void {
  if (toldPainted) return;
  toldPainted = true;
  const handler = messageHandler("kalamoPlatform");
  if (handler) void postJson(handler, { op: "painted" }).catch(() => undefined);
}
