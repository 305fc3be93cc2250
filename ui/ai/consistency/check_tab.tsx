// The consistency tab: the state of the scene summaries and their refresh,
// the check of one scene, the full audit with its progress and "Przerwij",
// and the open findings. Nothing here starts by itself.
import { useEffect, useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import { reportError } from "../../data/errors";
import { formatNumber } from "../../doc/text_measures";
import { PickerField } from "../../editor/fields/picker_field";
import { runAudit, runSceneCheck, runSummaryRefresh, stopAudit, useAnalysisRuns } from "../analysis_runs";
import { costText } from "../costs";
import type { AuditProgress } from "../full_audit";
import { summariesEstimate } from "../summaries_refresh";
import { summaryStatus, type SummaryStatus } from "../summary_status";
import { FindingsList } from "./findings_list";
import { RunLine, useTabBusy } from "./run_line";
import { sceneOptions } from "./scene_options";

export const CHECK_INTRO =
  "AI porównuje scenę z kanonem i streszczeniami pozostałych scen — nie z całym tekstem powieści, więc działa taniej. Nic nie uruchamia się samo.";
export const ONE_SCENE_TEXT = "Sprawdź spójność wybranej sceny z resztą.";
export const AUDIT_TEXT = "Wszystkie sceny z tekstem, po kolei. Przed startem zobaczysz koszt.";

export interface SummaryCounts {
  /** Scenes with text whose summary describes the text as it is. */
  fresh: number;
  /** Scenes with non-blank text. */
  withText: number;
  /** Summaries missing or stale. */
  stale: number;
}

export function summaryCounts(status: SummaryStatus): SummaryCounts {
  let withText = 0;
  for (const text of status.texts.values()) if (text.trim() !== "") withText++;
  return { fresh: withText - status.stale.length, withText, stale: status.stale.length };
}

/** "Sceny: 2/5 · problemy: 1 · $0.15". */
export function auditProgressText(p: AuditProgress): string {
  const phase = p.phase === "streszczenia" ? "Streszczenia" : "Sceny";
  return `${phase}: ${formatNumber(p.done)}/${formatNumber(p.total)} · problemy: ${formatNumber(p.issues)} · ${costText(p.cost)}`;
}

/** The summary status, read when the tab opens and again after each refresh or audit. */
function useSummaryStatus(): SummaryStatus | null {
  const version = useAnalysisRuns((s) => s.statusVersion);
  // A newly opened project (or a restored backup) is a new record: its status is read once it is loaded.
  const project = useStore(appStore, (s) => s.project);
  const [status, setStatus] = useState<SummaryStatus | null>(null);
  useEffect(() => {
    let live = true;
    setStatus(null);
    summaryStatus().then(
      (next) => live && setStatus(next),
      (error: unknown) => live && reportError(error),
    );
    return () => {
      live = false;
    };
  }, [version, project]);
  return status;
}

function SummariesTile({ busy }: { busy: boolean }) {
  const status = useSummaryStatus();
  const counts = status && summaryCounts(status);
  return (
    <div className="cons-tile">
      <div className="cons-tile-title">Streszczenia scen</div>
      {counts === null ? (
        <div className="cons-tile-value">…</div>
      ) : (
        <>
          <div className="cons-tile-value">
            {formatNumber(counts.fresh)}/{formatNumber(counts.withText)}
          </div>
          <div className={`cons-tile-note${counts.stale > 0 ? " stale" : " ok"}`}>
            {counts.stale > 0 ? `${formatNumber(counts.stale)} do odświeżenia` : "wszystkie aktualne"}
          </div>
          {counts.stale > 0 && (
            <button type="button" className="cons-tile-action" disabled={busy} onClick={() => void runSummaryRefresh(status!)}>
              Zaktualizuj (ok. {costText(summariesEstimate(status!))})
            </button>
          )}
        </>
      )}
    </div>
  );
}

function OneSceneTile({ busy }: { busy: boolean }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const scenes = useMemo(() => sceneOptions(nodes), [nodes]);
  return (
    <div className="cons-tile">
      <div className="cons-tile-title">Jedna scena</div>
      <p className="cons-tile-text">{ONE_SCENE_TEXT}</p>
      <fieldset className="cons-tile-picker" disabled={busy}>
        <PickerField options={scenes} placeholder="wybierz scenę…" closeOnPick onPick={(id) => void runSceneCheck(id)} />
      </fieldset>
    </div>
  );
}

function AuditTile({ busy }: { busy: boolean }) {
  const audit = useAnalysisRuns((s) => s.audit);
  return (
    <div className="cons-tile">
      <div className="cons-tile-title">Pełny audyt</div>
      <p className="cons-tile-text">{AUDIT_TEXT}</p>
      {audit ? (
        <div className="audit-progress">
          <div
            className="cons-bar-track"
            role="progressbar"
            aria-label="Postęp audytu"
            aria-valuemin={0}
            aria-valuemax={audit.total}
            aria-valuenow={audit.done}
          >
            <div className="cons-bar-fill" style={{ width: `${audit.total > 0 ? (100 * audit.done) / audit.total : 0}%` }} />
          </div>
          <div className="audit-progress-text">{auditProgressText(audit)}</div>
          <button type="button" className="cons-tile-action" onClick={stopAudit}>
            Przerwij
          </button>
        </div>
      ) : (
        <button type="button" className="cons-tile-action" disabled={busy} onClick={() => void runAudit()}>
          Uruchom audyt…
        </button>
      )}
    </div>
  );
}

export function CheckTab() {
  const busy = useTabBusy("sprawdzanie");
  return (
    <div className="cons-tab check-tab">
      <p className="cons-intro">{CHECK_INTRO}</p>
      <div className="cons-tiles">
        <SummariesTile busy={busy} />
        <OneSceneTile busy={busy} />
        <AuditTile busy={busy} />
      </div>
      <RunLine tab="sprawdzanie" />
      <FindingsList />
    </div>
  );
}
