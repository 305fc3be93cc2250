// The colours of plot threads. A thread keeps its colour for good: the index
// counts every thread, trashed ones too, so trashing or restoring one never
// repaints the others.
import type { Card, RecordMap } from "../data/records";

export const THREAD_PALETTE: readonly string[] = Object.freeze([
  "#c0703a",
  "#4f7fa8",
  "#6f9a58",
  "#a25c9a",
  "#c2a03a",
  "#3f9a96",
  "#b2525a",
  "#7a6fb8",
]);

/** Order keys compare byte by byte; the id breaks a tie so that the order never depends on the map. */
export function byOrderKey(a: Card, b: Card): number {
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** Every thread's colour by its id: the palette entry at its index among all threads by order key. */
export function threadColors(entities: RecordMap<Card>): Map<string, string> {
  const threads = Object.values(entities)
    .filter((c) => c.kind === "watek")
    .sort(byOrderKey);
  return new Map(threads.map((thread, i) => [thread.id, THREAD_PALETTE[i % THREAD_PALETTE.length]!]));
}
