// What the page does with novel files handed to the app from outside: a
// project of the projects folder opens as from the list (the novel open now is
// left the usual way first); a file from elsewhere is only ever taken in as a
// copy, after asking. Files are handled one at a time, in the order they came.
import { getState } from "../data/app_state";
import { errorText } from "../data/errors";
import { openNovel } from "../data/session";
import { onFilesOpened, takeOpenedFiles, type OpenedFile } from "../host/opened_files";
import { platform } from "../host/platform";
import { leaveNovel } from "./close_flow";
import { askToImportCopy, importCopyAndOpen } from "./import_copy";

export interface OpenedFileSteps {
  take: () => Promise<OpenedFile[]>;
  /** The path of the open novel, or null on the project list. */
  openPath: () => string | null;
  /** Leaves the open novel as "Zamknij powieść" does; false when the author stayed. */
  leave: () => Promise<boolean>;
  open: (path: string) => Promise<void>;
  askImport: (path: string) => Promise<boolean>;
  importAndOpen: (path: string) => Promise<void>;
  refuse: (text: string) => Promise<void>;
}

export const realOpenedFileSteps: OpenedFileSteps = {
  take: takeOpenedFiles,
  openPath: () => getState().project?.path ?? null,
  leave: async () => {
    await leaveNovel();
    return getState().project === null;
  },
  open: openNovel,
  askImport: askToImportCopy,
  importAndOpen: importCopyAndOpen,
  refuse: async (text) => {
    await platform().message(text, { kind: "error", buttons: { ok: "OK" } });
  },
};

async function handle(file: OpenedFile, steps: OpenedFileSteps): Promise<void> {
  const current = steps.openPath();
  if (file.inProjects && current === file.path) return; // the window was raised; nothing else to do
  if (!file.inProjects && !(await steps.askImport(file.path))) return;
  if (current !== null && !(await steps.leave())) return;
  try {
    await (file.inProjects ? steps.open(file.path) : steps.importAndOpen(file.path));
  } catch (error) {
    await steps.refuse(errorText(error));
  }
}

/**
 * The function that takes and handles every file waiting in the host. Calls
 * while one runs only make it look again when done, so each file is handled
 * once and in order.
 */
export function openedFilesHandler(steps: OpenedFileSteps = realOpenedFileSteps): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  const drain = async () => {
    do {
      again = false;
      try {
        for (const file of await steps.take()) await handle(file, steps);
      } catch (error) {
        // Files that came while the failure is told are still looked for.
        await steps.refuse(errorText(error)).catch(() => undefined);
      }
    } while (again);
    // Cleared in the same step as the last look: a call after it starts afresh.
    running = null;
  };
  return () => {
    if (running) {
      again = true;
      return running;
    }
    running = drain();
    return running;
  };
}

/** Listens for handed-over files and takes those that came before the page was ready; returns the stop. */
export function startOpenedFiles(steps: OpenedFileSteps = realOpenedFileSteps): () => void {
  const handler = openedFilesHandler(steps);
  onFilesOpened(() => void handler());
  void handler();
  return () => onFilesOpened(null);
}
