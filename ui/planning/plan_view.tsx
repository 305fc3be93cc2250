// The plan view: the mode switch, and for the cards and the outline the add
// buttons, the scene filter, the board or table, and the hint at the foot.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore, setPlanMode } from "../data/app_state";
import { NO_FILTER, filterIsSet, shownNodes, type PlanFilter } from "../data/plan_filter";
import { addNodeNear } from "../data/tree_ops";
import { childrenOf } from "../data/tree_rules";
import { PlanBoard } from "./plan_board";
import { PlanFilterBar } from "./plan_filter_bar";
import { PlanOutline } from "./plan_outline";
import { StructureView } from "./structure_view";
import { ThreadsView } from "./threads_view";
import { TimelineView } from "./timeline_view";
import "./plan.css";

export const PLAN_MODES: ReadonlyArray<{ id: string; label: string; tooltip: string }> = [
  { id: "karty", label: "Karty", tooltip: "Sceny jako karty, przeciąganie zmienia kolejność w książce" },
  { id: "konspekt", label: "Konspekt", tooltip: "Tabela scen" },
  { id: "watki", label: "Wątki", tooltip: "Wątki fabularne, tajemnice i obietnice" },
  { id: "struktura", label: "Struktura", tooltip: "Schematy konstrukcji: trzy akty, Save the Cat…" },
  { id: "czas", label: "Oś czasu", tooltip: "Kolejność wydarzeń w świecie, niezależna od kolejności w książce" },
];

export const EMPTY_PLAN = "Plan jest pusty. Dodaj pierwszy rozdział albo scenę.";
export const PLAN_HINT =
  "Plan i tekst to te same sceny: zmiana kolejności tutaj zmienia kolejność w powieści. Dwuklik na karcie otwiera tekst sceny.";

export function PlanView() {
  const planMode = useStore(appStore, (s) => s.planMode);
  const mode = PLAN_MODES.some((m) => m.id === planMode) ? planMode : "karty";
  const tree = mode === "karty" || mode === "konspekt";
  return (
    <div className="plan-view">
      <div className="plan-toolbar">
        <div className="segmented plan-modes" role="tablist">
          {PLAN_MODES.map((m) => (
            <button
              key={m.id}
              type="button"
              role="tab"
              aria-selected={m.id === mode}
              className={m.id === mode ? "on" : undefined}
              title={m.tooltip}
              onClick={() => setPlanMode(m.id)}
            >
              {m.label}
            </button>
          ))}
        </div>
        {tree && (
          <div className="plan-add">
            <button type="button" onClick={() => void addNodeNear("act")}>
              + Akt
            </button>
            <button type="button" onClick={() => void addNodeNear("chapter")}>
              + Rozdział
            </button>
            <button type="button" onClick={() => void addNodeNear("scene")}>
              + Scena
            </button>
          </div>
        )}
      </div>
      {tree && <PlanTree mode={mode} />}
      {mode === "watki" && <ThreadsView />}
      {mode === "struktura" && <StructureView />}
      {mode === "czas" && <TimelineView />}
    </div>
  );
}

/** The filter lives while the plan view is shown and starts empty each time it opens. */
function PlanTree({ mode }: { mode: string }) {
  const [filter, setFilter] = useState<PlanFilter>(NO_FILTER);
  const nodes = useStore(appStore, (s) => s.nodes);
  const scenes = useStore(appStore, (s) => s.scenes);
  const links = useStore(appStore, (s) => s.links);
  const filtering = filterIsSet(filter);
  // Without a filter the board needs neither plans nor links to know what it shows.
  const shown = useMemo(
    () => shownNodes(nodes, scenes, links, filter),
    [nodes, filtering ? scenes : null, filtering ? links : null, filter],
  );
  const empty = childrenOf(shown, null).length === 0;
  return (
    <>
      <PlanFilterBar filter={filter} onChange={setFilter} />
      <div className="plan-content">
        {empty && <p className="plan-empty">{EMPTY_PLAN}</p>}
        {!empty && (mode === "karty" ? <PlanBoard shown={shown} /> : <PlanOutline shown={shown} />)}
        <p className="plan-hint">{PLAN_HINT}</p>
      </div>
    </>
  );
}
