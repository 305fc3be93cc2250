// Where a row dragged over the timeline would go, and the chrono keys that put
// it there. A drop takes the mean of its neighbours' positions (one less or
// one more at the ends); when the neighbours are tied or too close for a mean
// between them, the rows that share the lower neighbour's place are spread
// out with the dropped scene in one batch, so the row always lands where it
// was dropped. A move that leaves the row where it was writes nothing.

export type RowSide = "before" | "after";

export interface TimelineDropTarget {
  targetId: string;
  position: RowSide;
}

/** A row as the drop rule sees it: its scene, chronological position and number in reading order. */
export interface ChronoRow {
  id: string;
  position: number;
  book: number;
}

export interface ChronoKeyChange {
  id: string;
  chronoKey: number;
}

export function sideOfRow(pointerY: number, top: number, height: number): RowSide {
  return pointerY - top < height / 2 ? "before" : "after";
}

export function sameTarget(a: TimelineDropTarget | null, b: TimelineDropTarget | null): boolean {
  return a === b || (a !== null && b !== null && a.targetId === b.targetId && a.position === b.position);
}

/**
 * The keys to store when `draggedId` is dropped at `target`, with `rows` in
 * chronological order (the dragged one among them). Empty when nothing
 * changes: a drop onto itself, onto an unknown row, or one that leaves the
 * row in its place.
 */
export function dropKeys(rows: readonly ChronoRow[], draggedId: string, target: TimelineDropTarget): ChronoKeyChange[] {
  if (target.targetId === draggedId) return [];
  const from = rows.findIndex((r) => r.id === draggedId);
  if (from < 0) return [];
  const dragged = rows[from]!;
  const others = rows.filter((r) => r.id !== draggedId);
  const t = others.findIndex((r) => r.id === target.targetId);
  if (t < 0) return [];
  // The dragged row would stand at index `gap` of the list without it.
  const gap = target.position === "before" ? t : t + 1;
  if (gap === from) return [];
  const upper = others[gap - 1];
  const lower = others[gap];
  if (!upper && !lower) return [];
  if (!lower) return [{ id: draggedId, chronoKey: upper!.position + 1 }];
  if (!upper) return [{ id: draggedId, chronoKey: lower.position - 1 }];
  const mean = (upper.position + lower.position) / 2;
  if (upper.position < mean && mean < lower.position) return [{ id: draggedId, chronoKey: mean }];
  // Tied neighbours: the shared value is enough when book order already puts the scene between them.
  if (upper.position === lower.position && upper.book < dragged.book && dragged.book < lower.book) {
    return [{ id: draggedId, chronoKey: upper.position }];
  }
  return spreadBelow(others, gap, dragged.id, upper.position);
}

/**
 * Keys strictly between `floor` (the upper neighbour's position) and the next
 * larger position for the dropped scene followed by the rows from `gap` down
 * that share the lower neighbour's position. Should even that range hold no
 * room, the next group of tied rows joins in, up to the end of the list,
 * where the range runs to the last position plus one.
 */
function spreadBelow(others: readonly ChronoRow[], gap: number, draggedId: string, floor: number): ChronoKeyChange[] {
  let end = gap;
  for (;;) {
    const shared = others[end]!.position;
    while (end < others.length && others[end]!.position === shared) end++;
    const ceiling = end < others.length ? others[end]!.position : shared + 1;
    const ids = [draggedId, ...others.slice(gap, end).map((r) => r.id)];
    const step = (ceiling - floor) / (ids.length + 1);
    const keys = ids.map((_, i) => floor + step * (i + 1));
    if (strictlyRising([floor, ...keys, ceiling]) || end >= others.length) {
      const shown = shortest(keys, floor, ceiling);
      return ids.map((id, i) => ({ id, chronoKey: shown[i]! }));
    }
  }
}

/** The keys with as few decimals as keep them rising between floor and ceiling, since the author reads them in the inspector. */
function shortest(keys: readonly number[], floor: number, ceiling: number): readonly number[] {
  for (let digits = 0; digits <= 12; digits++) {
    const rounded = keys.map((k) => Number(k.toFixed(digits)));
    if (strictlyRising([floor, ...rounded, ceiling])) return rounded;
  }
  return keys;
}

function strictlyRising(values: readonly number[]): boolean {
  for (let i = 1; i < values.length; i++) if (!(values[i - 1]! < values[i]!)) return false;
  return true;
}

/** The drop that moves the row at `index` one row earlier (before the row above) or later (after the row below); null at an end. */
export function stepTarget(rows: readonly ChronoRow[], index: number, direction: -1 | 1): TimelineDropTarget | null {
  const neighbour = rows[index + direction];
  if (!rows[index] || !neighbour) return null;
  return { targetId: neighbour.id, position: direction < 0 ? "before" : "after" };
}
