// Leaving a novel in order: the next-time question, pending saves, the
// work-session write they queue, then the host's closing backup. Closing the
// window does the same and then destroys it; a failure keeps everything open
// and says why.
import { reportError } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { flushCaretWrites } from "../editor/caret_memory";
import { closeNovel } from "../data/session";
import { sessionWritesDone } from "../data/work_session";
import { host } from "../host/api";
import { destroyMainWindow, onCloseRequested } from "../host/window";
import { askNextTime, type NextTimeAnswer } from "./work_session_hooks";

export interface CloseSteps {
  ask: () => Promise<NextTimeAnswer>;
  flush: () => Promise<void>;
  sessionWrites: () => Promise<void>;
  closeProject: () => Promise<unknown>;
  destroy: () => Promise<void>;
  report: (error: unknown) => void;
}

export const realCloseSteps: CloseSteps = {
  ask: askNextTime,
  flush: async () => {
    flushCaretWrites();
    await flushAll();
  },
  sessionWrites: sessionWritesDone,
  closeProject: () => host.closeProject(),
  destroy: destroyMainWindow,
  report: reportError,
};

/**
 * The handler of the window's close requests. A request while one is under
 * way does nothing; every way out of the flow (going back to writing, a
 * failure) lets the next request start again.
 */
export function windowCloseFlow(steps: CloseSteps = realCloseSteps): () => Promise<void> {
  let underWay = false;
  return async () => {
    if (underWay) return;
    underWay = true;
    try {
      if ((await steps.ask()) === "back") return;
      await steps.flush();
      // Saves queue a work-session write; the last session must reach the file before it closes.
      await steps.sessionWrites();
      await steps.closeProject();
      await steps.destroy();
    } catch (error) {
      steps.report(error);
    } finally {
      underWay = false;
    }
  };
}

/** Takes over the window's close requests; returns the function that gives them back. */
export function interceptWindowClose(steps: CloseSteps = realCloseSteps): () => void {
  const flow = windowCloseFlow(steps);
  onCloseRequested(() => void flow()).catch(() => undefined);
  return () => void onCloseRequested(null).catch(() => undefined);
}

/** "Zamknij powieść (lista projektów)": the question, pending saves, then the project closes. */
export async function leaveNovel(): Promise<void> {
  try {
    if ((await askNextTime()) === "back") return;
    flushCaretWrites();
    await flushAll();
    await closeNovel();
  } catch (error) {
    reportError(error);
  }
}
