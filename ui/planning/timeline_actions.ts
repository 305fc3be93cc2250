// What the timeline writes: the chrono keys of a drop or a keyboard step, and
// going back to book order. The book's own order is never touched here.
import { getState } from "../data/app_state";
import { scenesInOrder } from "../data/tree_rules";
import { updateScenePlan, updateScenePlans } from "../data/tree_ops";
import { confirmDialog } from "../host/dialogs";
import { dropKeys, type ChronoRow, type TimelineDropTarget } from "./timeline_drop";

/**
 * Stores the keys that put `draggedId` at `target`; false, with nothing
 * written, when the row would stay where it is. Most drops write one key;
 * a drop between tied rows may renumber the rows below it in the same batch.
 */
export async function storeDrop(rows: readonly ChronoRow[], draggedId: string, target: TimelineDropTarget): Promise<boolean> {
  const changes = dropKeys(rows, draggedId, target);
  if (changes.length === 0) return false;
  if (changes.length === 1) await updateScenePlan(changes[0]!.id, { chronoKey: changes[0]!.chronoKey });
  else await updateScenePlans(changes.map((c) => ({ id: c.id, changes: { chronoKey: c.chronoKey } })));
  return true;
}

export const CLEAR_TITLE = "Wyczyścić chronologię?";
export const CLEAR_QUESTION = "Ustawić kolejność wydarzeń z powrotem tak jak w książce (bez retrospekcji)?";

/** Clears the chrono key of every scene of the book that has one, in one batch: a failure leaves them all as they were. */
export async function clearChronology(): Promise<void> {
  const { nodes, scenes } = getState();
  const keyed = scenesInOrder(nodes).filter((n) => scenes[n.id]?.chronoKey != null);
  await updateScenePlans(keyed.map((n) => ({ id: n.id, changes: { chronoKey: null } })));
}

/** Asks first; true when the chronology was cleared. */
export async function askBookOrder(): Promise<boolean> {
  if (!(await confirmDialog(CLEAR_QUESTION, { title: CLEAR_TITLE, kind: "warning" }))) return false;
  await clearChronology();
  return true;
}
