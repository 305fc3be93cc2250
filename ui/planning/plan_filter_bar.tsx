// The four scene filters of the plan view and the button that clears them.
import { useMemo } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { NO_FILTER, cardChoices, filterIsSet, narrators, type PlanFilter } from "../data/plan_filter";
import { SCENE_STATUSES } from "../data/scene_status";

export function PlanFilterBar({ filter, onChange }: { filter: PlanFilter; onChange: (f: PlanFilter) => void }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const scenes = useStore(appStore, (s) => s.scenes);
  const entities = useStore(appStore, (s) => s.entities);
  const povs = useMemo(() => narrators(nodes, scenes), [nodes, scenes]);
  const characters = useMemo(() => cardChoices(entities, "postac"), [entities]);
  const threads = useMemo(() => cardChoices(entities, "watek"), [entities]);
  const set = (change: Partial<PlanFilter>) => onChange({ ...filter, ...change });
  return (
    <div className="plan-filters">
      <select aria-label="Filtr narratora" value={filter.pov} onChange={(e) => set({ pov: e.target.value })}>
        <option value="">Wszyscy narratorzy</option>
        {povs.map((p) => (
          <option key={p} value={p}>
            {p}
          </option>
        ))}
        {filter.pov !== "" && !povs.includes(filter.pov) && <option value={filter.pov}>{filter.pov}</option>}
      </select>
      <select aria-label="Filtr statusu" value={filter.status} onChange={(e) => set({ status: e.target.value })}>
        <option value="">Każdy status</option>
        {SCENE_STATUSES.map((s) => (
          <option key={s.id} value={s.id}>
            {s.label}
          </option>
        ))}
      </select>
      <select aria-label="Filtr postaci" value={filter.character} onChange={(e) => set({ character: e.target.value })}>
        <option value="">Wszystkie postacie</option>
        {characters.map((c) => (
          <option key={c.id} value={c.id}>
            {c.label}
          </option>
        ))}
      </select>
      <select aria-label="Filtr wątku" value={filter.thread} onChange={(e) => set({ thread: e.target.value })}>
        <option value="">Wszystkie wątki</option>
        {threads.map((c) => (
          <option key={c.id} value={c.id}>
            {c.label}
          </option>
        ))}
      </select>
      {filterIsSet(filter) && (
        <button type="button" className="link-button" onClick={() => onChange(NO_FILTER)}>
          Wyczyść filtry
        </button>
      )}
    </div>
  );
}
