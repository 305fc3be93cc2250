// The "Spójność" view: what concerns the novel as a whole, in four tabs. The
// open tab is remembered; the AI check is offered only while the assistant
// is on, and a remembered one shows the canon meanwhile.
import { useState } from "react";
import { useStore } from "zustand";
import { aiSettingsStore } from "../../data/ai_settings";
import { readLocal, writeLocal } from "../../data/local_store";
import { CanonTab } from "./canon_tab";
import { CheckTab } from "./check_tab";
import { StructureTab } from "./structure_tab";
import { ThreadsTab } from "./threads_tab";
import "./consistency.css";

export const CONS_TAB_KEY = "kalamo.consTab";

export type ConsTab = "kanon" | "sprawdzanie" | "watki" | "struktura";

export const CONS_TABS: ReadonlyArray<{ id: ConsTab; label: string; ai: boolean }> = [
  { id: "kanon", label: "Kanon", ai: false },
  { id: "sprawdzanie", label: "Sprawdzanie spójności", ai: true },
  { id: "watki", label: "Wątki do domknięcia", ai: false },
  { id: "struktura", label: "Struktura i tempo", ai: false },
];

/** The tab shown for a remembered one: unknown ones, and the AI check while the assistant is off, show the canon. */
export function shownConsTab(remembered: string | null, aiOn: boolean): ConsTab {
  const tab = CONS_TABS.find((t) => t.id === remembered);
  return tab && (aiOn || !tab.ai) ? tab.id : "kanon";
}

export function ConsistencyView() {
  const aiOn = useStore(aiSettingsStore, (s) => s.enabled !== false);
  const [remembered, setRemembered] = useState(() => readLocal(CONS_TAB_KEY));
  const tab = shownConsTab(remembered, aiOn);
  const choose = (id: ConsTab) => {
    writeLocal(CONS_TAB_KEY, id);
    setRemembered(id);
  };
  return (
    <div className="cons-view">
      <div className="cons-toolbar">
        <div className="segmented cons-tabs" role="tablist" aria-label="Spójność">
          {CONS_TABS.filter((t) => aiOn || !t.ai).map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={t.id === tab}
              className={t.id === tab ? "on" : undefined}
              onClick={() => choose(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
      </div>
      <div className="cons-content" role="tabpanel">
        {tab === "kanon" && <CanonTab aiOn={aiOn} />}
        {tab === "sprawdzanie" && <CheckTab />}
        {tab === "watki" && <ThreadsTab />}
        {tab === "struktura" && <StructureTab aiOn={aiOn} />}
      </div>
    </div>
  );
}
