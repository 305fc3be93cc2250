// The live editor registry: which editor shows which document, and which
// document was last focused. Other parts reach the editor of a scene through
// it (to mark comments, insert drafts, re-run checks) and make every editable
// editor read-only during a batch rewrite of stored texts.
import type { Editor } from "@tiptap/core";

const byKey = new Map<string, Editor>();
const keyOf = new WeakMap<Editor, string>();
let lastFocused: string | null = null;

export function registerEditor(docKey: string, editor: Editor): void {
  byKey.set(docKey, editor);
  keyOf.set(editor, docKey);
}

/** Removes the entry, but only while it still points at this editor (a newer one may have taken the key). */
export function unregisterEditor(docKey: string, editor: Editor): void {
  if (byKey.get(docKey) === editor) byKey.delete(docKey);
  if (lastFocused === docKey && !byKey.has(docKey)) lastFocused = null;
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

export function noteFocused(docKey: string): void {
  lastFocused = docKey;
}

/** The key of the editor that last received the focus or a selection change. */
export function lastFocusedKey(): string | null {
  return lastFocused;
}

/**
 * Makes every editable editor read-only while `work` runs, and gives the
 * editing back afterwards (also when it fails).
 */
export async function withEditorsReadOnly<T>(work: () => Promise<T>): Promise<T> {
  const locked = liveEditors()
    .map(([, editor]) => editor)
    .filter((editor) => !editor.isDestroyed && editor.isEditable);
  for (const editor of locked) editor.setEditable(false);
  try {
    return await work();
  } finally {
    for (const editor of locked) if (!editor.isDestroyed) editor.setEditable(true);
  }
}
