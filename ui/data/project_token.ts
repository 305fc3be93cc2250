// Which opening of a project is current. Work that finishes after an await
// (an AI answer above all) stores its result only while the token it started
// with is still the current one. The path alone is not enough: the same novel
// closed and opened again, or a backup of it restored, is another opening.
import { getState } from "./app_state";

let opening = 0;
const listeners = new Set<() => void>();

/** The open project's path with the number of its opening; null when no project is open. */
export function projectToken(): string | null {
  const project = getState().project;
  return project ? `${opening}:${project.path}` : null;
}

/** Marks the start (and the end) of anything that changes which project, or which content, is open. */
export function bumpProjectToken(): void {
  opening++;
  for (const listener of [...listeners]) listener();
}

/**
 * Calls `listener` at every change of the token, so long-running work (an
 * audit, a refresh) can stop at once instead of at its next check. Returns
 * the way to stop listening.
 */
export function onProjectChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
