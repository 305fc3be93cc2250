// The work toolbar: back and forward, the layout, the tools menu and the
// emergency file's status.
import { useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { prefsStore } from "../data/prefs";
import { EMERGENCY_HINT, emergencyStatus, emergencyStore, runEmergency } from "./emergency";
import { featureReady, NOT_READY_HINT, type FeatureId } from "./feature_dialogs";
import { canStep, historyStore, stepHistory } from "./history";
import { MenuItem, PopupMenu } from "./popup_menu";
import type { FrameDialog } from "./project_menu";
import { changeLayout, LAYOUTS, showPreviewBeside, type LayoutId } from "./views";

export function WorkToolbar({ openDialog }: { openDialog: (d: FrameDialog) => void }) {
  const [toolsOpen, setToolsOpen] = useState(false);
  const history = useStore(historyStore);
  const layout = useStore(prefsStore, (p) => p.layout);
  const run = useStore(emergencyStore);
  const emergencyAt = useStore(appStore, (s) => s.emergencyAt);
  const emergencyPath = useStore(appStore, (s) => s.emergencyPath);

  const choose = (action: () => void) => () => {
    setToolsOpen(false);
    action();
  };
  const feature = (id: FeatureId, label: string) => (
    <MenuItem disabled={!featureReady(id)} title={featureReady(id) ? undefined : NOT_READY_HINT} onSelect={choose(() => openDialog(id))}>
      {label}
    </MenuItem>
  );

  return (
    <div className="work-toolbar">
      <div className="history-buttons">
        <button
          type="button"
          className="icon-button"
          title="Wstecz (Alt+←)"
          disabled={!canStep(history, -1)}
          onClick={() => void stepHistory(-1)}
        >
          ←
        </button>
        <button
          type="button"
          className="icon-button"
          title="Dalej (Alt+→)"
          disabled={!canStep(history, 1)}
          onClick={() => void stepHistory(1)}
        >
          →
        </button>
      </div>
      <label className="layout-choice">
        Układ:{" "}
        <select value={layout} onChange={(e) => void changeLayout(e.target.value as LayoutId)}>
          {LAYOUTS.map((l) => (
            <option key={l.id} value={l.id}>
              {l.label}
            </option>
          ))}
        </select>
      </label>
      <div className="tools-menu-holder">
        <button type="button" className="menu-button" aria-haspopup="menu" aria-expanded={toolsOpen} onClick={() => setToolsOpen((o) => !o)}>
          Narzędzia ▾
        </button>
        {toolsOpen && (
          <PopupMenu onClose={() => setToolsOpen(false)}>
            {feature("findReplace", "Znajdź i zamień (Ctrl+H)…")}
            {feature("authorNotes", "Uwagi autora z całej powieści…")}
            <MenuItem onSelect={choose(showPreviewBeside)}>Podgląd karty lub sceny obok tekstu</MenuItem>
            <MenuItem disabled={run.running} onSelect={choose(() => void runEmergency(true))}>
              Zapisz nowy plik awaryjny teraz
            </MenuItem>
          </PopupMenu>
        )}
      </div>
      <span className="emergency-status" title={emergencyPath ?? EMERGENCY_HINT}>
        {emergencyStatus(run, emergencyAt)}
      </span>
    </div>
  );
}
