// The timeline mode of the plan view: the scenes in the order they happen in
// the story's world, with characters or threads as columns of dots. Dragging
// a row changes only when a scene happens; the book's order stays.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { reportError } from "../data/errors";
import { threadColors } from "./thread_colors";
import { askBookOrder } from "./timeline_actions";
import { TimelineGrid } from "./timeline_grid";
import { NO_COLUMNS, rememberColumns, rememberedColumns, timelineCells, timelineRows, type TimelineColumns } from "./timeline_rows";
import "./timeline.css";

export const NO_SCENES = "Nie ma jeszcze scen.";
export const TIMELINE_HINT =
  "Przeciągnij scenę wyżej albo niżej, żeby zmienić, kiedy dzieje się w świecie — kolejność w książce zostaje bez zmian. ↺ oznacza retrospekcję (scena wydarzyła się wcześniej, niż stoi w książce).";

const COLUMN_CHOICES: ReadonlyArray<{ id: TimelineColumns; label: string }> = [
  { id: "postacie", label: "Postacie" },
  { id: "watki", label: "Wątki" },
];

export function TimelineView() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const scenes = useStore(appStore, (s) => s.scenes);
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const selectedId = useStore(appStore, (s) => s.selectedId);
  const [kind, setKind] = useState<TimelineColumns>(rememberedColumns);

  const rows = useMemo(() => timelineRows(nodes, scenes), [nodes, scenes]);
  // The dots follow the tree, cards and links, not the plans a drop changes.
  const cells = useMemo(() => timelineCells(nodes, entities, links, kind), [nodes, entities, links, kind]);
  const colours = useMemo(() => {
    if (kind !== "watki") return cells.columns.map(() => undefined);
    const byThread = threadColors(entities);
    return cells.columns.map((c) => byThread.get(c.id));
  }, [cells, entities, kind]);

  if (rows.length === 0) return <p className="plan-empty">{NO_SCENES}</p>;

  const choose = (next: TimelineColumns) => {
    setKind(next);
    rememberColumns(next);
  };
  return (
    <div className="plan-content timeline-mode">
      <div className="timeline-bar">
        <span className="timeline-bar-label">Kolumny:</span>
        <div className="segmented" role="group" aria-label="Kolumny">
          {COLUMN_CHOICES.map((c) => (
            <button key={c.id} type="button" className={c.id === kind ? "on" : undefined} aria-pressed={c.id === kind} onClick={() => choose(c.id)}>
              {c.label}
            </button>
          ))}
        </div>
        <button type="button" className="timeline-book-order" onClick={() => void askBookOrder().catch(reportError)}>
          Kolejność jak w książce
        </button>
      </div>
      <p className="timeline-hint">{TIMELINE_HINT}</p>
      <TimelineGrid rows={rows} cells={cells} colours={colours} selectedId={selectedId} />
      {cells.columns.length === 0 && <p className="timeline-no-columns">{NO_COLUMNS[kind]}</p>}
    </div>
  );
}
