// The structure tab: how long each chapter is against the others, and, with
// the assistant on, its report on structure and pacing, streamed while it is
// written and read back from the project afterwards.
import { useEffect, useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import { CHAPTER_LENGTHS_HEADING, chapterLengths, lengthText, NO_CHAPTERS } from "../../data/chapter_lengths";
import { reportError } from "../../data/errors";
import { runStructureAnalysis, useAnalysisRuns } from "../analysis_runs";
import { loadStructureReport } from "../structure_analysis";
import { RunLine, useTabBusy } from "./run_line";

export const STRUCTURE_AI_HEADING = "Ocena AI: struktura, tempo, punkty zwrotne, wątki";
export const STRUCTURE_AI_INTRO =
  "AI dostaje plan (opisy scen i długości), streszczenia scen, wątki i schemat konstrukcji — bez pełnego tekstu. Zaktualizuj najpierw streszczenia w „Sprawdzaniu spójności”, żeby ocena była trafniejsza.";

function ChapterBars() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  const lengths = useMemo(() => chapterLengths({ nodes, stats }), [nodes, stats]);
  return (
    <section className="cons-section chapter-lengths">
      <h3>
        {CHAPTER_LENGTHS_HEADING}
        {lengths.chapters.length > 0 && <span className="cons-aside">{lengths.averageText}</span>}
      </h3>
      {lengths.chapters.length === 0 ? (
        <p className="cons-empty">{NO_CHAPTERS}</p>
      ) : (
        <ul className="chapter-bars">
          {lengths.chapters.map((ch) => (
            <li key={ch.id} className="chapter-bar" title={ch.barTitle}>
              <span className="chapter-bar-title">{ch.title}</span>
              <span className="cons-bar-track">
                <span className="cons-bar-fill" style={{ width: `${(ch.share * 100).toFixed(2)}%` }} />
              </span>
              <span className="chapter-bar-words">{lengthText(ch.words)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function StructureReport() {
  const streamed = useAnalysisRuns((s) => s.report);
  const busy = useTabBusy("struktura");
  const [stored, setStored] = useState<string | null>(null);
  const streaming = streamed !== null;
  // Each opening of a project (a restored backup too) makes a new record: read again then.
  const project = useStore(appStore, (s) => s.project);

  // Read when the tab opens and again once a streamed report has been stored.
  useEffect(() => {
    if (streaming) return;
    let live = true;
    loadStructureReport().then(
      (text) => live && setStored(text),
      (error: unknown) => live && reportError(error),
    );
    return () => {
      live = false;
    };
  }, [streaming, project]);

  const report = streaming ? streamed : stored;
  return (
    <section className="cons-section structure-ai">
      <h3>{STRUCTURE_AI_HEADING}</h3>
      <p className="cons-intro">{STRUCTURE_AI_INTRO}</p>
      <div className="cons-actions">
        <button type="button" className="primary" disabled={busy} onClick={() => void runStructureAnalysis()}>
          {stored !== null || streaming ? "Oceń ponownie" : "Oceń strukturę i tempo"}
        </button>
      </div>
      <RunLine tab="struktura" />
      {report !== null && <div className={`structure-report${streaming ? " streaming" : ""}`}>{report === "" ? "…" : report}</div>}
    </section>
  );
}

export function StructureTab({ aiOn }: { aiOn: boolean }) {
  return (
    <div className="cons-tab structure-tab">
      <ChapterBars />
      {aiOn && <StructureReport />}
    </div>
  );
}
