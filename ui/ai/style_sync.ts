// Mirroring the style library to its file in the data folder, so that every
// novel and every run sees the same library. At start-up the file wins over
// local storage — unless this machine holds edits the file never got (a
// failed write, a kill inside the save delay): a flag in local storage, set on
// every change and cleared after a successful write, says so, and then the
// local library is written to the file instead.
import { createStore } from "zustand/vanilla";
import { aiSettingsStore, updateAiSettings, type AiSettings } from "../data/ai_settings";
import { errorText, reportError } from "../data/errors";
import { readLocal, writeLocal } from "../data/local_store";
import { DEFAULT_SAVE_DELAY, scheduleSave } from "../data/save_queue";
import { host } from "../host/api";
import { libraryText, parseLibraryText } from "./style_library";

export const STYLE_SAVE_KEY = "library:style";
export const STYLE_DIRTY_KEY = "kalamo.styleLibraryUnsaved";

export interface StyleFileAccess {
  read: () => Promise<string | null>;
  write: (content: string) => Promise<unknown>;
}

const realFile: StyleFileAccess = {
  read: () => host.readStyleLibrary(),
  write: (content) => host.writeStyleLibrary(content),
};

/** The message of a failed start-up synchronisation, for the places that can show it; null when none failed. */
export const styleSyncStore = createStore<{ failure: string | null }>(() => ({ failure: null }));

export function styleSyncFailureText(failure: string): string {
  const stop = /[.!?…]$/.test(failure) ? "" : ".";
  return `Nie udało się zsynchronizować biblioteki stylu z plikiem: ${failure}${stop} Zmiany biblioteki zostaną zapisane w pliku przy następnym uruchomieniu.`;
}

export function libraryUnsaved(): boolean {
  return readLocal(STYLE_DIRTY_KEY) === "1";
}

function markUnsaved(on: boolean): void {
  writeLocal(STYLE_DIRTY_KEY, on ? "1" : "");
}

const libraryChanged = (a: AiSettings, b: AiSettings) =>
  a.styleProfiles !== b.styleProfiles || a.styleExamples !== b.styleExamples || a.activeStyle !== b.activeStyle;

/** Writes the text and, when the library has not changed meanwhile, clears the flag. */
async function writeLibrary(file: StyleFileAccess, text: string): Promise<void> {
  await file.write(text);
  if (libraryText() === text) markUnsaved(false);
}

export interface StyleSync {
  /** Ends the mirroring. */
  stop: () => void;
  /** Settles once the start-up synchronisation is over: true when the library is mirrored from then on. */
  ready: Promise<boolean>;
}

/** Synchronises once and mirrors every later change of the library to the file under `library:style`. */
export function startStyleSync(file: StyleFileAccess = realFile, delayMs: number = DEFAULT_SAVE_DELAY): StyleSync {
  let mirroring = false;
  let stopped = false;
  let takingFile = false;

  const mirror = () => {
    const text = libraryText();
    // A failed write reports itself and leaves the flag set: the next change
    // or the next start writes it. It must not fail the queue, or closing the
    // window would stop at it.
    scheduleSave(
      STYLE_SAVE_KEY,
      () =>
        writeLibrary(file, text).catch((error: unknown) => {
          reportError(error);
        }),
      delayMs,
    );
  };

  // The flag follows every change from the first moment, mirrored or not.
  const unsubscribe = aiSettingsStore.subscribe((next, previous) => {
    if (stopped || takingFile || !libraryChanged(next, previous)) return;
    markUnsaved(true);
    if (mirroring) mirror();
  });

  const fail = (error: unknown) => {
    styleSyncStore.setState({ failure: errorText(error) });
    reportError(error);
  };

  const ready = (async () => {
    const snapshot = libraryText();
    try {
      if (libraryUnsaved()) {
        await writeLibrary(file, snapshot);
      } else {
        const content = await file.read();
        if (content === null || content.trim() === "") {
          await writeLibrary(file, snapshot);
        } else if (libraryText() === snapshot) {
          const library = parseLibraryText(content);
          takingFile = true;
          try {
            updateAiSettings(library);
          } finally {
            takingFile = false;
          }
        }
      }
    } catch (error) {
      if (!stopped) fail(error);
      return false;
    }
    if (stopped) return false;
    styleSyncStore.setState({ failure: null });
    mirroring = true;
    // Edits made while the file was being read reach it now rather than at the next change.
    if (libraryUnsaved() && libraryText() !== snapshot) mirror();
    return true;
  })();

  const stop = () => {
    stopped = true;
    mirroring = false;
    unsubscribe();
  };
  return { stop, ready };
}
