// Word that the stored plain text of scenes or cards changed. Every writer of
// `scene_text.plain` or `entity.body_plain` says so after its write, so that
// what keeps a copy of those texts (the project search) can read them again.

export type PlainTextListener = (ids: readonly string[]) => void;

const listeners = new Set<PlainTextListener>();

/** Tells the listeners that the plain texts of these scenes or cards were written anew. */
export function notePlainTextChanged(...ids: string[]): void {
  if (ids.length === 0) return;
  for (const listener of [...listeners]) listener(ids);
}

/** Calls listener with the ids of every later change; returns the unsubscribe function. */
export function onPlainTextChanged(listener: PlainTextListener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
