// The one line a tab shows about its operations: what runs, what came of it,
// or what failed (with the way to the settings when the key or the budget is
// at fault).
import { openAiSettings } from "../../data/app_state";
import { useAnalysisRuns, type AnalysisTab } from "../analysis_runs";

export function RunLine({ tab }: { tab: AnalysisTab }) {
  const line = useAnalysisRuns((s) => s.lines[tab]);
  if (!line) return null;
  return (
    <div className={`cons-line ${line.tone}`} role={line.tone === "error" ? "alert" : "status"}>
      {line.tone === "busy" && <span className="cons-spinner" aria-hidden="true" />}
      <span className="cons-line-text">{line.text}</span>
      {line.settingsLink && (
        <button type="button" className="cons-line-settings" onClick={openAiSettings}>
          Ustawienia AI
        </button>
      )}
    </div>
  );
}

/** Whether the tab's operation is running, so that its buttons wait. */
export function useTabBusy(tab: AnalysisTab): boolean {
  return useAnalysisRuns((s) => s.lines[tab]?.tone === "busy");
}
