// The save queue: every editor and text field writes through keyed, debounced
// jobs that run strictly one after another on a single chain, so two saves
// never overlap and the reads of one save are never interleaved with the
// writes of another.
//
// Save status for the top bar and the banner:
// - `saveStatus` of the application state is "saving" from the moment a job is
//   scheduled, "error" after a failure (reportError), and "saved" once the queue
//   is no longer pending ("zapisywanie…" / "BŁĄD ZAPISU" / "zapisano").
// - `saveError` holds the banner's message. When the queue goes idle after a
//   success it clears only an error that a save set: a failed backup or
//   emergency copy stays on the banner until the author hides it.
// - Whether changes still wait to be written (which decides the banner's second
//   sentence) is `isSavePending()`; `subscribePending` tells when it changes,
//   and `bannerText` composes the whole banner.
import { getState, setState } from "./app_state";
import { reportError } from "./errors";

export type SaveFn = () => Promise<void> | void;

interface Job {
  save: SaveFn;
  timer: ReturnType<typeof setTimeout> | null;
  /** While the job waits on the chain or runs. */
  task: Promise<void> | null;
}

export const DEFAULT_SAVE_DELAY = 500;
export const DOC_SAVE_DELAY = 700;
export const RETRY_DELAY = 5000;

const jobs = new Map<string, Job>();
let tail: Promise<void> = Promise.resolve();
let running = 0;
/** The message of the last error a save put on the banner, so that only it is cleared by a later success. */
let errorOfSaves: string | null = null;
const pendingListeners = new Set<() => void>();
let lastPending = false;

function notifyPending(): void {
  const pending = isSavePending();
  if (pending === lastPending) return;
  lastPending = pending;
  for (const listener of [...pendingListeners]) listener();
}

/** Calls listener whenever `isSavePending()` changes; returns the unsubscribe function. */
export function subscribePending(listener: () => void): () => void {
  pendingListeners.add(listener);
  return () => void pendingListeners.delete(listener);
}

/** For a key: whether a job is pending for it. Without one: whether any job waits or runs. */
export function isSavePending(key?: string): boolean {
  if (key !== undefined) return jobs.has(key);
  return jobs.size > 0 || running > 0;
}

/** The error banner for a message: what failed, and whether changes still wait to be written. */
export function bannerText(message: string, pending: boolean = isSavePending()): string {
  const tail = pending
    ? "Zmiany czekają na zapis; program spróbuje ponownie. Nie zamykaj aplikacji, dopóki zapis się nie powiedzie."
    : "Spróbuj ponowić operację.";
  // Messages that are whole sentences already keep their own full stop.
  const stop = /[.!?…]$/.test(message) ? "" : ".";
  return `Nie udało się ukończyć operacji: ${message}${stop} ${tail}`;
}

function cancelTimer(job: Job): void {
  if (job.timer !== null) clearTimeout(job.timer);
  job.timer = null;
}

function settle(): void {
  notifyPending();
  if (isSavePending()) return;
  const { saveError } = getState();
  const clearError = saveError !== null && saveError === errorOfSaves;
  errorOfSaves = null;
  setState(clearError ? { saveStatus: "saved", saveError: null } : { saveStatus: "saved" });
}

function fire(key: string, job: Job): void {
  // The task reports its own failure; a timer has no one to hand it to.
  run(key, job).catch(() => undefined);
}

/** Runs the job on the chain, or joins it when it already waits or runs. */
function run(key: string, job: Job): Promise<void> {
  if (job.task) return job.task;
  cancelTimer(job);
  running++;
  const previous = tail;
  const task = (async () => {
    await previous;
    try {
      // A job replaced while it waited does nothing: the newer one will save.
      if (jobs.get(key) !== job) return;
      await job.save();
      if (jobs.get(key) === job) jobs.delete(key);
    } catch (error) {
      reportError(error);
      errorOfSaves = getState().saveError;
      if (jobs.get(key) === job) job.timer = setTimeout(() => fire(key, job), RETRY_DELAY);
      throw error;
    } finally {
      job.task = null;
      running--;
      settle();
    }
  })();
  job.task = task;
  tail = task.catch(() => undefined);
  return task;
}

/** Makes saveFn the key's pending job, run after delayMs; a job already pending for the key is replaced. */
export function scheduleSave(key: string, saveFn: SaveFn, delayMs: number = DEFAULT_SAVE_DELAY): void {
  const previous = jobs.get(key);
  if (previous) cancelTimer(previous);
  const job: Job = { save: saveFn, timer: null, task: null };
  jobs.set(key, job);
  job.timer = setTimeout(() => fire(key, job), delayMs);
  // Typing schedules on every keystroke; the state changes only when the status does.
  if (getState().saveStatus !== "saving") setState({ saveStatus: "saving" });
  notifyPending();
}

/**
 * The editors' form: 700 ms after the last change, saveDocFn receives the
 * document and its plain text, both taken only when the job runs.
 */
export function scheduleDocSave<D>(
  key: string,
  getDoc: () => D,
  getPlain: () => string,
  saveDocFn: (doc: D, plain: string) => Promise<void> | void,
): void {
  scheduleSave(key, () => saveDocFn(getDoc(), getPlain()), DOC_SAVE_DELAY);
}

/**
 * Runs the key's pending job now and resolves when it has finished (rejects
 * when it failed). With nothing pending for the key, resolves when the work
 * already on the chain has finished.
 */
export function flushSave(key: string): Promise<void> {
  const job = jobs.get(key);
  return job ? run(key, job) : tail;
}

/** Writes everything pending, again while jobs schedule further jobs; rejects with the first failure. */
export async function flushAll(): Promise<void> {
  while (isSavePending()) {
    let failure: { error: unknown } | null = null;
    const tasks = [...jobs].map(([key, job]) =>
      run(key, job).catch((error: unknown) => {
        failure ??= { error };
      }),
    );
    await Promise.all(tasks);
    await tail;
    if (failure) throw (failure as { error: unknown }).error;
  }
}

/** Drops every pending job without running it; for tests that start over with a fresh host. */
export function discardPendingSaves(): void {
  for (const job of jobs.values()) cancelTimer(job);
  jobs.clear();
  notifyPending();
}
