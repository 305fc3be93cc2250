// The mysteries and promises that still wait for their payoff, as a grid of
// small cards; a click selects the thread.
import { cardDisplayName } from "../doc/card_names";
import { displayTitle, type NodeMap } from "../data/tree_rules";
import type { OpenThread } from "./thread_matrix_data";

export const NO_QUESTION = "Jakie pytanie zostawia czytelnikowi?";

interface Props {
  open: readonly OpenThread[];
  nodes: NodeMap;
  colors: ReadonlyMap<string, string>;
  selectedId: string | null;
  onSelect: (threadId: string) => void;
}

export function OpenThreads({ open, nodes, colors, selectedId, onSelect }: Props) {
  if (open.length === 0) return null;
  return (
    <section className="threads-section">
      <h3 className="thread-section-title">Otwarte tajemnice i obietnice ({open.length})</h3>
      <div className="open-threads">
        {open.map(({ thread, firstScene }) => {
          const question = thread.values.pytanie?.trim() ?? "";
          const selected = thread.id === selectedId;
          return (
            <button
              key={thread.id}
              type="button"
              className={`open-thread${selected ? " selected" : ""}`}
              style={{ borderLeftColor: colors.get(thread.id) }}
              aria-current={selected ? "true" : undefined}
              onClick={() => onSelect(thread.id)}
            >
              <span className="open-thread-title">{cardDisplayName(thread)}</span>
              <span className={question === "" ? "open-thread-question faint" : "open-thread-question"}>
                {question === "" ? NO_QUESTION : question}
              </span>
              <span className="open-thread-foot">
                <span>{thread.values.typ}</span>
                <span>{firstScene ? `od: ${displayTitle(firstScene, nodes)}` : "brak scen"}</span>
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
