// Back and forward through the views the author visited: at most 100
// snapshots of what was shown, with the current index.
import { createStore } from "zustand/vanilla";
import { appStore, getState, selectNode, setPlanMode, setState, type AppState } from "../data/app_state";
import { reportError } from "../data/errors";
import type { CardKind } from "../data/records";
import { flushAll } from "../data/save_queue";

export const HISTORY_LIMIT = 100;

export interface ViewSnapshot {
  view: string;
  selectedId: string | null;
  entitySel: Record<CardKind, string | null>;
  planMode: string;
}

export interface History {
  entries: ViewSnapshot[];
  index: number;
}

export const EMPTY_HISTORY: History = Object.freeze({ entries: [], index: -1 }) as History;

export function snapshotOf(state: AppState): ViewSnapshot {
  return { view: state.view, selectedId: state.selectedId, entitySel: state.entitySel, planMode: state.planMode };
}

const serialised = (s: ViewSnapshot) =>
  JSON.stringify([s.view, s.selectedId, s.entitySel.postac, s.entitySel.swiat, s.entitySel.notatka, s.entitySel.watek, s.planMode]);

export function sameSnapshot(a: ViewSnapshot, b: ViewSnapshot): boolean {
  return serialised(a) === serialised(b);
}

/** Drops the entries after the current one, appends the snapshot and keeps the newest 100. */
export function recordSnapshot(history: History, snapshot: ViewSnapshot): History {
  const entries = [...history.entries.slice(0, history.index + 1), snapshot].slice(-HISTORY_LIMIT);
  return { entries, index: entries.length - 1 };
}

export function canStep(history: History, delta: -1 | 1): boolean {
  const target = history.index + delta;
  return target >= 0 && target < history.entries.length;
}

export const historyStore = createStore<History>(() => EMPTY_HISTORY);

let applying = false;

function resetTo(state: AppState): void {
  historyStore.setState(state.project ? { entries: [snapshotOf(state)], index: 0 } : EMPTY_HISTORY, true);
}

/** Follows the application state while the main window is shown; returns the function that stops it. */
export function startHistory(): () => void {
  resetTo(getState());
  const stop = appStore.subscribe((state, previous) => {
    if (state.project?.path !== previous.project?.path) {
      resetTo(state);
      return;
    }
    if (!state.project || applying) return;
    const snapshot = snapshotOf(state);
    if (sameSnapshot(snapshot, snapshotOf(previous))) return;
    historyStore.setState(recordSnapshot(historyStore.getState(), snapshot), true);
  });
  return () => {
    stop();
    historyStore.setState(EMPTY_HISTORY, true);
  };
}

/** Shows the previous (-1) or next (+1) snapshot, after pending saves are written. */
export async function stepHistory(delta: -1 | 1): Promise<void> {
  try {
    await flushAll();
    const history = historyStore.getState();
    const target = history.index + delta;
    const entry = history.entries[target];
    if (!entry) return;
    applying = true;
    try {
      const node = entry.selectedId === null ? undefined : getState().nodes[entry.selectedId];
      setState({ view: entry.view, entitySel: entry.entitySel, showTrash: false });
      if (getState().planMode !== entry.planMode) setPlanMode(entry.planMode);
      selectNode(node && node.deletedAt === null ? node.id : null);
    } finally {
      applying = false;
    }
    historyStore.setState({ ...history, index: target }, true);
  } catch (error) {
    reportError(error);
  }
}
