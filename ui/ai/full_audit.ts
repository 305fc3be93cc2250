// The full audit: stale summaries refreshed first, then every scene with text
// checked against one overview of the book, built once and sent as the same
// cacheable first block of every check. The author says yes once to the
// whole estimate; each call still passes the monthly limit and its hold. The
// project is pinned at the start: a close, an open or a restore stops the
// audit before its next call or write, as "Przerwij" does.
import { getState, type AppState } from "../data/app_state";
import { errorText } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { pluralPl } from "../doc/text_measures";
import { confirmDialog } from "../host/dialogs";
import { AiError, taskModel } from "./ai_call";
import { AnalysisGuard } from "./analysis_guard";
import { runSceneCheck } from "./consistency_check";
import { consistencyMessage, novelOverview, novelOverviewFrom } from "./context";
import { costText, priceOf } from "./costs";
import { callOptions } from "./feature_calls";
import { CONSISTENCY_SYSTEM } from "./prompts";
import { refreshSummaries, summariesEstimate } from "./summaries_refresh";
import { summaryStatus, type SummaryStatus } from "./summary_status";

export interface AuditProgress {
  phase: "streszczenia" | "sceny";
  done: number;
  total: number;
  /** Findings stored so far. */
  issues: number;
  /** USD of everything sent so far, stopped calls included. */
  cost: number;
}

/** An audit that stopped, with how far it got and what it cost. */
export class AuditError extends AiError {
  readonly progress: AuditProgress;

  constructor(cause: AiError, progress: AuditProgress) {
    super(cause.kind, cause.message, progress.cost);
    this.name = "AuditError";
    this.progress = progress;
  }
}

export const AUDIT_TITLE = "Pełny audyt powieści";
export const NO_TEXT_IN_BOOK = "Żadna scena nie ma jeszcze tekstu.";

/** The audit's one question to the author. */
export function auditQuestion(scenes: number, stale: number, estimate: number): string {
  return (
    `Pełny audyt sprawdzi ${scenes} scen` +
    (stale > 0 ? ` (najpierw zaktualizuje ${stale} streszczeń)` : "") +
    `.\n\nSzacowany koszt: do ok. ${costText(estimate)} (zwykle mniej dzięki pamięci podręcznej). Kontynuować?`
  );
}

export interface CheckedScene {
  id: string;
  text: string;
}

/**
 * What the scene checks may cost, each priced as the call estimate prices its
 * request. The overview is the same in every check, so it is encoded once and
 * its length added to each scene's own part; encoding it per scene would
 * copy the whole book hundreds of times.
 */
export function checksEstimate(overview: string, scenes: readonly CheckedScene[], state: AppState = getState()): number {
  const { task, expectedOutput } = callOptions("consistency");
  const model = taskModel(task);
  // The overview's encoded length beyond that of the empty text put in its place.
  const overviewChars = JSON.stringify(overview).length - 2;
  let total = 0;
  for (const scene of scenes) {
    const chars = CONSISTENCY_SYSTEM.length + JSON.stringify([consistencyMessage("", scene.id, scene.text, state)]).length + overviewChars;
    // One token for every three characters, as every estimate counts.
    total += priceOf(model, Math.ceil(chars / 3), expectedOutput, 0, 0);
  }
  return total;
}

/** The scenes an audit checks: those with text, in reading order, with the texts read now. */
export function scenesToCheck(status: SummaryStatus): CheckedScene[] {
  const scenes: CheckedScene[] = [];
  for (const id of status.numbers.keys()) {
    const text = status.texts.get(id) ?? "";
    if (text.trim() !== "") scenes.push({ id, text });
  }
  return scenes;
}

function storedSummaryTexts(status: SummaryStatus): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [id, row] of status.summaries) if (row.summary !== "") texts.set(id, row.summary);
  return texts;
}

const asAiError = (error: unknown): AiError => (error instanceof AiError ? error : new AiError("inne", errorText(error)));

/**
 * Runs the audit after the author's yes and returns its final progress. It
 * fails with `anulowano` when declined, stopped or when the project changed;
 * once started, any failure is an AuditError with the progress so far, and
 * the last progress reported carries the final cost too. Findings stored
 * before a failure stay.
 */
export async function fullAudit(onProgress: (p: AuditProgress) => void, signal: AbortSignal): Promise<AuditProgress> {
  const guard = new AnalysisGuard(signal);
  let progress: AuditProgress = { phase: "streszczenia", done: 0, total: 0, issues: 0, cost: 0 };
  const report = (next: Partial<AuditProgress>) => {
    progress = { ...progress, ...next };
    onProgress({ ...progress });
  };
  let started = false;
  try {
    await flushAll().catch(() => undefined);
    guard.check();
    const startState = getState();
    const status = await summaryStatus(startState);
    const scenes = scenesToCheck(status);
    if (scenes.length === 0) throw new AiError("inne", NO_TEXT_IN_BOOK);
    const stale = status.stale.length;
    const overviewNow = novelOverviewFrom(storedSummaryTexts(status), startState);
    const estimate = summariesEstimate(status) + checksEstimate(overviewNow, scenes, startState);
    const yes = await confirmDialog(auditQuestion(scenes.length, stale, estimate), {
      kind: "info",
      title: AUDIT_TITLE,
      okLabel: "Rozpocznij",
      cancelLabel: "Anuluj",
    });
    if (!yes) throw new AiError("anulowano", "Anulowano.");
    guard.check();
    started = true;

    // With every summary fresh the audit goes straight to the scenes.
    if (stale > 0) {
      report({ phase: "streszczenia", done: 0, total: stale });
      try {
        await refreshSummaries(status, (done, total, spent) => report({ done, total, cost: spent }), guard, signal);
      } catch (error) {
        // The refresh's error counts everything it sent.
        const failure = asAiError(error);
        progress = { ...progress, cost: failure.costUsd ?? progress.cost };
        throw failure;
      }
    }

    guard.check();
    const state = getState();
    const overview = await novelOverview(state);
    report({ phase: "sceny", done: 0, total: scenes.length });
    for (const scene of scenes) {
      let outcome;
      try {
        outcome = await runSceneCheck({
          sceneId: scene.id,
          text: scene.text,
          overview,
          state,
          guard,
          skipConfirm: true,
          signal,
          editor: null,
        });
      } catch (error) {
        const failure = asAiError(error);
        progress = { ...progress, cost: progress.cost + (failure.costUsd ?? 0) };
        throw failure;
      }
      report({ done: progress.done + 1, issues: progress.issues + outcome.findings, cost: progress.cost + outcome.cost });
    }
    return { ...progress };
  } catch (error) {
    const failure = asAiError(error);
    if (!started) throw failure;
    onProgress({ ...progress });
    throw new AuditError(failure, { ...progress });
  }
}

/** "Audyt zakończony: 2 problemy w 5 scenach ($0.30)." */
export function auditDoneText(p: AuditProgress, scenes: number): string {
  return (
    `Audyt zakończony: ${p.issues} ${pluralPl(p.issues, "problem", "problemy", "problemów")} ` +
    `w ${scenes} ${scenes === 1 ? "scenie" : "scenach"} (${costText(p.cost)}).`
  );
}
