// The live editor registry: which editor shows which document, and which
// document was last focused. Other parts reach the editor of a scene through
// it (to mark comments, insert drafts, re-run checks) and make every editable
// editor read-only during a batch rewrite of stored texts. Panels that
// follow the editors (the scene they work on, its selection) subscribe to it.
import type { Editor } from "@tiptap/core";

const byKey = new Map<string, Editor>();
const keyOf = new WeakMap<Editor, string>();
let lastFocused: string | null = null;
let lockDepth = 0;
/** Editors made while a batch held the others read-only: they wait for its end too. */
const lockedLate = new Set<Editor>();
const listeners = new Set<() => void>();
// Lazily built editors still shown as still text, and those asked to build.
const waiting = new Set<string>();
const wanted = new Set<string>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

/**
 * Calls listener whenever an editor comes or goes, takes the focus, changes
 * its selection or is locked or unlocked; returns the unsubscribe function.
 */
export function subscribeEditors(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function registerEditor(docKey: string, editor: Editor): void {
  wanted.delete(docKey);
  byKey.set(docKey, editor);
  keyOf.set(editor, docKey);
  if (lockDepth > 0 && editor.isEditable) {
    editor.setEditable(false, false);
    lockedLate.add(editor);
  }
  notify();
}

/** Removes the entry, but only while it still points at this editor (a newer one may have taken the key). */
export function unregisterEditor(docKey: string, editor: Editor): void {
  if (byKey.get(docKey) === editor) byKey.delete(docKey);
  if (lastFocused === docKey && !byKey.has(docKey)) lastFocused = null;
  notify();
}

export function editorFor(docKey: string): Editor | undefined {
  return byKey.get(docKey);
}

export function docKeyOf(editor: Editor): string | undefined {
  return keyOf.get(editor);
}

export function liveEditors(): Array<[string, Editor]> {
  return [...byKey];
}

/**
 * Called by a lazily built editor while it shows its document as still text
 * (`on`) and when it stops waiting: built, or gone.
 */
export function noteWaiting(docKey: string, on: boolean): void {
  if (on) {
    waiting.add(docKey);
    return;
  }
  waiting.delete(docKey);
  wanted.delete(docKey);
  // A build follows at once in the same task: listeners hear of the editor then.
  queueMicrotask(notify);
}

/** Whether the editor of docKey was asked to build now (see requestEditor). */
export function editorWanted(docKey: string): boolean {
  return wanted.has(docKey);
}

/**
 * The live editor of docKey, built now when it is still waiting to come into
 * view (reading aloud reaches scenes far below); undefined when the page has
 * no editor of it.
 */
export function requestEditor(docKey: string): Promise<Editor | undefined> {
  const live = byKey.get(docKey);
  if (live || !waiting.has(docKey)) return Promise.resolve(live);
  return new Promise((resolve) => {
    const stop = subscribeEditors(() => {
      const built = byKey.get(docKey);
      if (!built && waiting.has(docKey)) return;
      stop();
      resolve(built);
    });
    wanted.add(docKey);
    notify();
  });
}

/** Called when an editor takes the focus or its selection changes. */
export function noteFocused(docKey: string): void {
  lastFocused = docKey;
  notify();
}

/** The key of the editor that last received the focus or a selection change. */
export function lastFocusedKey(): string | null {
  return lastFocused;
}

/**
 * Whether a batch rewrite holds the editors read-only now. Nothing may change
 * an editor's document meanwhile, not even an editor that opened during the
 * batch: its document would be saved over the batch's result.
 */
export function editorsLocked(): boolean {
  return lockDepth > 0;
}

/**
 * Makes every editable editor read-only while `work` runs, and gives the
 * editing back afterwards (also when it fails).
 */
export async function withEditorsReadOnly<T>(work: () => Promise<T>): Promise<T> {
  const locked = liveEditors()
    .map(([, editor]) => editor)
    .filter((editor) => !editor.isDestroyed && editor.isEditable);
  // Without an update event: the editor would take it for an edit and schedule
  // a save of its document, written over the batch's result on unlocking.
  for (const editor of locked) editor.setEditable(false, false);
  lockDepth++;
  notify();
  try {
    return await work();
  } finally {
    lockDepth--;
    const late = lockDepth === 0 ? [...lockedLate] : [];
    if (lockDepth === 0) lockedLate.clear();
    for (const editor of [...locked, ...late]) if (!editor.isDestroyed) editor.setEditable(true, false);
    notify();
  }
}
