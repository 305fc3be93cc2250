// Where the author was in each document: the selection and the scroll of the
// centre pane, per project and document key, kept in local storage. A value
// that cannot be read counts as absent; a failed write is dropped.
import { readLocal, writeLocal } from "../data/local_store";

export interface CaretPosition {
  from: number;
  to: number;
  scroll: number;
}

export function caretKey(projectPath: string, docKey: string): string {
  return `kalamo.position.${projectPath}.${docKey}`;
}

export function readCaret(projectPath: string, docKey: string): CaretPosition | null {
  const raw = readLocal(caretKey(projectPath, docKey));
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    if (typeof value !== "object" || value === null) return null;
    const { from, to, scroll } = value as Record<string, unknown>;
    const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
    return finite(from) && finite(to) && finite(scroll) ? { from, to, scroll } : null;
  } catch {
    return null;
  }
}

// Places changed but not yet written (they are written a moment after the
// change); the window's close flow writes them at once.
const pendingWrites = new Set<() => void>();

export function holdCaretWrite(write: () => void): void {
  pendingWrites.add(write);
}

export function dropCaretWrite(write: () => void): void {
  pendingWrites.delete(write);
}

/** Writes every remembered place that is still waiting. */
export function flushCaretWrites(): void {
  for (const write of [...pendingWrites]) write();
}

export function writeCaret(projectPath: string, docKey: string, position: CaretPosition): void {
  writeLocal(caretKey(projectPath, docKey), JSON.stringify(position));
}

/** A remembered selection fitted to a document of the given content size (positions 0…size). */
export function clampSelection(position: CaretPosition, size: number): { from: number; to: number } {
  const clamp = (n: number) => Math.max(0, Math.min(Math.round(n), size));
  return { from: clamp(position.from), to: clamp(position.to) };
}
