// Work done in small steps while the window has nothing else to do, so that a
// long job never holds up typing: the web view's idle callbacks where it has
// them, otherwise short slices between other tasks.

/** The longest a step may run before it gives the window back. */
export const STEP_BUDGET_MS = 8;

export interface IdleSlice {
  /** Milliseconds this step may still use. */
  timeLeft(): number;
}

type IdleCallback = (deadline: { timeRemaining(): number }) => void;
const idleCallback: ((cb: IdleCallback, options?: { timeout: number }) => number) | undefined =
  typeof globalThis.requestIdleCallback === "function" ? globalThis.requestIdleCallback.bind(globalThis) : undefined;

// A message to oneself runs after pending input and drawing, without the
// minimum delay nested timeouts get.
function soon(run: () => void): void {
  if (typeof MessageChannel === "function") {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      run();
    };
    channel.port2.postMessage(null);
  } else setTimeout(run, 0);
}

/**
 * The next step: in an idle period (at the latest after `patience` ms) where
 * the web view has idle callbacks, otherwise, and whenever `urgent`, as soon as
 * the window has handled what waits.
 */
export function nextSlice(urgent = false, patience = 250): Promise<IdleSlice> {
  return new Promise((resolve) => {
    const begin = (remaining: () => number) => {
      const started = performance.now();
      resolve({ timeLeft: () => Math.min(remaining(), STEP_BUDGET_MS - (performance.now() - started)) });
    };
    if (!urgent && idleCallback) idleCallback((deadline) => begin(() => deadline.timeRemaining()), { timeout: patience });
    // Without idle callbacks, steps short enough to let a key or a frame in between
    // (nested timeouts would add 4 ms of nothing to each).
    else soon(() => begin(() => STEP_BUDGET_MS));
  });
}
