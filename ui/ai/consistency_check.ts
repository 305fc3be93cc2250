// Checking one scene against the canon and the summaries of the whole book.
// Each problem found becomes a finding: a comment of the scene with its
// confidence and the other scenes it conflicts with, read through the scene
// numbers of the overview that was sent.
import type { Editor } from "@tiptap/core";
import { getState, type AppState } from "../data/app_state";
import { loadSceneDoc } from "../data/scene_text";
import { flushSave } from "../data/save_queue";
import { plainText } from "../doc/doc_text";
import { BrokenDocError } from "../doc/stored_doc";
import { pluralPl } from "../doc/text_measures";
import { AiError, aiCall } from "./ai_call";
import { AnalysisGuard, STOPPED } from "./analysis_guard";
import { answerList } from "./analysis_answer";
import { sceneEditor, storeComments, type ReturnedComment } from "./comments_store";
import { consistencyMessage, novelOverview, sceneNumbers } from "./context";
import { costText } from "./costs";
import { callOptions } from "./feature_calls";
import { findingRefs } from "./finding_refs";
import { CONSISTENCY_SYSTEM } from "./prompts";

export const NO_SCENE_TEXT = "Ta scena nie ma jeszcze tekstu.";

export const FINDING_CATEGORIES = ["spojnosc", "chronologia", "postacie", "wiedza", "logika", "swiat"] as const;
export const CONFIDENCES = ["wysoka", "srednia", "niska"] as const;

export const ISSUES_SCHEMA = {
  type: "object",
  additionalProperties: false,
  required: ["issues"],
  properties: {
    issues: {
      type: "array",
      items: {
        type: "object",
        additionalProperties: false,
        required: ["quote", "category", "problem", "reasoning", "confidence", "scenes"],
        properties: {
          quote: { type: "string" },
          category: { type: "string", enum: [...FINDING_CATEGORIES] },
          problem: { type: "string" },
          reasoning: { type: "string" },
          confidence: { type: "string", enum: [...CONFIDENCES] },
          scenes: { type: "array", items: { type: "integer" } },
        },
      },
    },
  },
} as const;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** The scene numbers of a state turned round: number → scene id. */
export function idsByNumber(state: AppState): Map<number, string> {
  return new Map([...sceneNumbers(state)].map(([id, n]) => [n, id]));
}

/**
 * The findings of an answer's issues as comments of the checked scene: the
 * problem, a blank line and the reasoning as the body, no suggestion, and the
 * other scenes named, never the checked one.
 */
export function findingsOf(issues: readonly unknown[], sceneId: string, idByNumber: ReadonlyMap<number, string>): ReturnedComment[] {
  return issues
    .filter((item): item is Record<string, unknown> => item !== null && typeof item === "object")
    .map((item) => {
      const category = text(item.category);
      const confidence = text(item.confidence);
      return {
        quote: text(item.quote),
        category: (FINDING_CATEGORIES as readonly string[]).includes(category) ? category : "spojnosc",
        comment: `${text(item.problem)}\n\nUzasadnienie: ${text(item.reasoning)}`,
        suggestion: "",
        confidence: (CONFIDENCES as readonly string[]).includes(confidence) ? confidence : "srednia",
        refs: findingRefs(Array.isArray(item.scenes) ? item.scenes : [], idByNumber, sceneId),
      };
    });
}

/**
 * The plain text of a scene as the checks read it: by current card names, and
 * for a stored text the editor cannot open, the plain text saved beside it.
 */
export async function analysedText(sceneId: string, state: AppState = getState()): Promise<string> {
  try {
    const doc = await loadSceneDoc(sceneId);
    return doc ? plainText(doc, state.entities) : "";
  } catch (error) {
    if (error instanceof BrokenDocError) return error.plain;
    throw error;
  }
}

export interface SceneCheck {
  sceneId: string;
  /** The scene's text as read when the check (or the audit) started. */
  text: string;
  overview: string;
  /** The state the overview was built from: its scene numbers are the ones sent. */
  state: AppState;
  guard: AnalysisGuard;
  skipConfirm: boolean;
  signal?: AbortSignal;
  /** The scene's editor to pin the findings in; null stores them unanchored. */
  editor: Editor | null;
}

export interface CheckOutcome {
  findings: number;
  cost: number;
}

/** One consistency call and its findings stored; an error carries what the call cost. */
export async function runSceneCheck(check: SceneCheck): Promise<CheckOutcome> {
  const { sceneId, state, guard } = check;
  guard.check();
  const result = await aiCall({
    ...callOptions("consistency"),
    system: CONSISTENCY_SYSTEM,
    messages: [consistencyMessage(check.overview, sceneId, check.text, state)],
    schema: ISSUES_SCHEMA,
    refId: sceneId,
    skipConfirm: check.skipConfirm,
    signal: check.signal,
  });
  const findings = findingsOf(answerList(result.text, "issues", result.costUsd), sceneId, idsByNumber(state));
  if (!guard.live) throw new AiError("anulowano", STOPPED, result.costUsd);
  // A scene purged while the answer came has nowhere to keep its findings.
  if (findings.length === 0 || !getState().nodes[sceneId]) return { findings: 0, cost: result.costUsd };
  const editor = check.editor && !check.editor.isDestroyed ? check.editor : check.editor ? sceneEditor(sceneId) : null;
  await storeComments(sceneId, findings, editor);
  return { findings: findings.length, cost: result.costUsd };
}

/**
 * Checks one scene against the canon and the summaries of the book as they
 * are now, after the author's yes to the cost; findings are pinned in the
 * given editor of the scene.
 */
export async function checkScene(sceneId: string, editor: Editor | null, signal?: AbortSignal): Promise<CheckOutcome> {
  const guard = new AnalysisGuard(signal);
  await flushSave(sceneId).catch(() => undefined);
  const state = getState();
  const text = await analysedText(sceneId, state);
  if (text.trim() === "") throw new AiError("inne", NO_SCENE_TEXT);
  const overview = await novelOverview(state);
  return runSceneCheck({ sceneId, text, overview, state, guard, skipConfirm: false, signal, editor });
}

const problems = (n: number): string => `${n} ${pluralPl(n, "problem", "problemy", "problemów")}`;

/** The consistency view's line after a check. */
export function consistencyResultText(findings: number, cost: number): string {
  return findings > 0 ? `Znaleziono ${problems(findings)} (${costText(cost)}).` : `Nie znaleziono sprzeczności (${costText(cost)}).`;
}

/** The AI panel's line after a check. */
export function consistencyPanelText(findings: number, cost: number): string {
  return findings > 0 ? `${problems(findings)} ze spójnością (${costText(cost)})` : `Bez sprzeczności (${costText(cost)})`;
}
