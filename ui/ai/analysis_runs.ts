// The whole-novel analyses that are running, kept outside any view: the
// author may leave "Spójność" for the text and come back to the same progress
// and the same "Przerwij". Each tab shows one line (busy, result or error);
// one operation per tab runs at a time, so an audit or a refresh cannot be
// started twice. Opening, closing or restoring a project stops them all.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { errorText } from "../data/errors";
import { onProjectChange } from "../data/project_token";
import { confirmDialog } from "../host/dialogs";
import { AiError } from "./ai_error";
import { AnalysisGuard } from "./analysis_guard";
import { extractCanonFacts, extractionTabText } from "./canon_extraction";
import { sceneEditor } from "./comments_store";
import { checkScene, consistencyResultText } from "./consistency_check";
import { costText } from "./costs";
import { auditDoneText, fullAudit, type AuditProgress } from "./full_audit";
import { analyseStructure } from "./structure_analysis";
import { refreshSummaries, summariesEstimate } from "./summaries_refresh";
import type { SummaryStatus } from "./summary_status";

export type AnalysisTab = "kanon" | "sprawdzanie" | "struktura";

export interface TabLine {
  tone: "busy" | "ok" | "error";
  text: string;
  /** The error is a missing key or an exhausted budget: the line offers the settings. */
  settingsLink: boolean;
}

export interface AnalysisRunsState {
  /** The one busy, result or error line of each tab. */
  lines: Partial<Record<AnalysisTab, TabLine>>;
  /** The audit's progress while it runs. */
  audit: AuditProgress | null;
  /** The structure report as it streams; null when none is streaming. */
  report: string | null;
  /** Grows when summaries may have changed (a refresh, an audit's summary phase, a project change), so the status is read again. */
  statusVersion: number;
}

export const BUSY_EXTRACTION = "Czytam scenę i szukam faktów…";
export const BUSY_SUMMARIES = "Aktualizuję streszczenia…";
export const BUSY_CHECK = "Sprawdzam spójność sceny…";
export const BUSY_AUDIT = "Audyt w toku…";
export const BUSY_STRUCTURE = "Analizuję strukturę…";

const IDLE: AnalysisRunsState = { lines: {}, audit: null, report: null, statusVersion: 0 };

export const analysisRuns = createStore<AnalysisRunsState>(() => IDLE);

export function useAnalysisRuns<T>(selector: (s: AnalysisRunsState) => T): T {
  return useStore(analysisRuns, selector);
}

/** The requests in flight; cancelling aborts each. */
const running = new Set<AbortController>();
/** The running audit's controller, for "Przerwij". */
let auditRun: AbortController | null = null;
/** Grows when everything is cancelled; a run that started before writes nothing more to the store. */
let generation = 0;

function setLine(tab: AnalysisTab, line: TabLine | null): void {
  analysisRuns.setState((s) => {
    const lines = { ...s.lines };
    if (line === null) delete lines[tab];
    else lines[tab] = line;
    return { lines };
  });
}

function errorLine(error: unknown): TabLine | null {
  if (error instanceof AiError && error.kind === "anulowano") return null;
  const settingsLink = error instanceof AiError && (error.kind === "klucz" || error.kind === "budzet");
  return { tone: "error", text: errorText(error), settingsLink };
}

const busy = (tab: AnalysisTab): boolean => analysisRuns.getState().lines[tab]?.tone === "busy";

/**
 * Runs one operation of a tab: nothing when the tab is busy already; its busy
 * line meanwhile, then its result or its error. `before` runs first, while the
 * tab already counts as busy (a question to the author); false stops quietly.
 */
async function runOnTab(
  tab: AnalysisTab,
  busyText: string,
  operation: (controller: AbortController, isCurrent: () => boolean) => Promise<string>,
  options: { before?: () => Promise<boolean>; after?: () => void } = {},
): Promise<void> {
  if (busy(tab)) return;
  const started = generation;
  const isCurrent = () => generation === started;
  const controller = new AbortController();
  running.add(controller);
  setLine(tab, { tone: "busy", text: busyText, settingsLink: false });
  try {
    if (options.before && !(await options.before())) {
      if (isCurrent()) setLine(tab, null);
      return;
    }
    const text = await operation(controller, isCurrent);
    if (isCurrent()) setLine(tab, { tone: "ok", text, settingsLink: false });
  } catch (error) {
    if (isCurrent()) setLine(tab, errorLine(error));
  } finally {
    running.delete(controller);
    if (isCurrent()) options.after?.();
  }
}

const bumpStatus = () => analysisRuns.setState((s) => ({ statusVersion: s.statusVersion + 1 }));

/** "AI: wyciągnij fakty ze sceny…" of the canon tab. */
export function runExtraction(sceneId: string): Promise<void> {
  return runOnTab("kanon", BUSY_EXTRACTION, async ({ signal }) => {
    const { proposed, cost } = await extractCanonFacts(sceneId, signal);
    return extractionTabText(proposed, cost);
  });
}

/** "Zaktualizuj": asks once with the estimate, then writes the stale summaries. */
export function runSummaryRefresh(status: SummaryStatus): Promise<void> {
  return runOnTab(
    "sprawdzanie",
    BUSY_SUMMARIES,
    async ({ signal }) => {
      const cost = await refreshSummaries(status, () => undefined, new AnalysisGuard(signal), signal);
      return `Streszczenia gotowe (${costText(cost)}).`;
    },
    {
      before: () =>
        confirmDialog(`Zaktualizować ${status.stale.length} streszczeń? Szacowany koszt: ok. ${costText(summariesEstimate(status))}.`, {
          kind: "info",
          title: "Streszczenia",
          okLabel: "Tak",
          cancelLabel: "Anuluj",
        }),
      after: bumpStatus,
    },
  );
}

/** "Jedna scena": the check pins its findings in the scene's open editor, if there is one. */
export function runSceneCheck(sceneId: string): Promise<void> {
  return runOnTab("sprawdzanie", BUSY_CHECK, async ({ signal }) => {
    const { findings, cost } = await checkScene(sceneId, sceneEditor(sceneId), signal);
    return consistencyResultText(findings, cost);
  });
}

/** "Uruchom audyt…": the audit asks its own question; its progress stays here until it ends. */
export function runAudit(): Promise<void> {
  return runOnTab(
    "sprawdzanie",
    BUSY_AUDIT,
    async (controller, isCurrent) => {
      auditRun = controller;
      try {
        // The last progress of a stopped audit still counts the stopped call.
        const done = await fullAudit((p) => {
          if (!isCurrent()) return;
          // Once the scenes are checked the summaries are fresh: the tile may show so at once.
          const refreshed = p.phase === "sceny" && analysisRuns.getState().audit?.phase === "streszczenia";
          analysisRuns.setState((s) => ({ audit: { ...p }, statusVersion: s.statusVersion + (refreshed ? 1 : 0) }));
        }, controller.signal);
        return auditDoneText(done, done.total);
      } finally {
        if (auditRun === controller) auditRun = null;
        if (isCurrent()) analysisRuns.setState({ audit: null });
      }
    },
    { after: bumpStatus },
  );
}

/** "Przerwij": the running request is aborted at once and no further one is sent. */
export function stopAudit(): void {
  auditRun?.abort();
}

/** "Oceń strukturę i tempo": the report streams into the store, then lives in its thread. */
export function runStructureAnalysis(): Promise<void> {
  return runOnTab("struktura", BUSY_STRUCTURE, async ({ signal }, isCurrent) => {
    // The stored report stays in view until the new one starts to come.
    try {
      const cost = await analyseStructure((whole) => {
        if (isCurrent()) analysisRuns.setState({ report: whole });
      }, signal);
      return `Gotowe (${costText(cost)}).`;
    } finally {
      if (isCurrent()) analysisRuns.setState({ report: null });
    }
  });
}

/** Stops everything running and forgets every line; what was stored stays. */
export function cancelAnalyses(): void {
  generation++;
  for (const controller of running) controller.abort();
  running.clear();
  auditRun = null;
  analysisRuns.setState((s) => ({ lines: {}, audit: null, report: null, statusVersion: s.statusVersion + 1 }));
}

/** Back to the start, as if nothing ever ran. */
export function resetAnalysisRuns(): void {
  cancelAnalyses();
  analysisRuns.setState(IDLE, true);
}

onProjectChange(cancelAnalyses);
