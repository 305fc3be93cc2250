// The threads mode of the plan: a new thread, the open mysteries and
// promises, the matrix of threads against chapters, and the selected
// thread's detail.
import { useMemo } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { THREAD_TEMPLATE } from "../data/card_kinds";
import { createCard, selectCard, setCardValue } from "../data/cards";
import { reportError } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { OpenThreads } from "./open_threads";
import { threadColors } from "./thread_colors";
import { ThreadDetail, focusNameOnShow } from "./thread_detail";
import { MATRIX_LABEL, ThreadMatrixGrid } from "./thread_matrix";
import { openThreads, threadMatrix } from "./thread_matrix_data";
import "./threads_view.css";

export const THREADS_HINT = "Sceny łączysz z wątkami tutaj albo w prawym panelu sceny („Wątki”).";
export const NO_THREADS =
  "Nie ma jeszcze wątków. Wątek główny, romans, tajemnica, konflikt — dodaj pierwszy przyciskiem powyżej.";

/** Makes an open thread with an empty name and shows it, its name ready for typing. */
export async function newThread(): Promise<void> {
  try {
    await flushAll();
    const id = await createCard("watek", THREAD_TEMPLATE);
    try {
      await setCardValue(id, "status", "otwarty");
    } finally {
      focusNameOnShow(id);
      selectCard("watek", id);
    }
  } catch (error) {
    reportError(error);
  }
}

/** Selects a thread once what is being typed elsewhere is saved. */
export function selectThread(id: string): void {
  flushAll()
    .then(() => selectCard("watek", id))
    .catch(reportError);
}

export function ThreadsView() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const selectedId = useStore(appStore, (s) => s.entitySel.watek);
  const colors = useMemo(() => threadColors(entities), [entities]);
  const matrix = useMemo(() => threadMatrix(nodes, entities, links), [nodes, entities, links]);
  const open = useMemo(() => openThreads(nodes, entities, links), [nodes, entities, links]);
  const selected = selectedId === null ? undefined : entities[selectedId];
  const shown = selected && selected.kind === "watek" && selected.deletedAt === null ? selected : undefined;
  return (
    <div className="plan-content threads-view">
      <div className="threads-toolbar">
        <button type="button" className="primary" onClick={() => void newThread()}>
          + Nowy wątek
        </button>
        <span className="threads-hint">{THREADS_HINT}</span>
      </div>
      <OpenThreads open={open} nodes={nodes} colors={colors} selectedId={selectedId} onSelect={selectThread} />
      <section className="threads-section">
        <h3 className="thread-section-title">{MATRIX_LABEL}</h3>
        {matrix.rows.length === 0 ? (
          <p className="threads-empty">{NO_THREADS}</p>
        ) : (
          <ThreadMatrixGrid matrix={matrix} colors={colors} selectedId={selectedId} onSelect={selectThread} />
        )}
      </section>
      {shown && <ThreadDetail key={shown.id} thread={shown} color={colors.get(shown.id) ?? "var(--border)"} />}
    </div>
  );
}
