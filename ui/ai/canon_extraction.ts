// The assistant reads one scene and proposes facts for the canon. The author
// decides on each in the canon tab; nothing enters the canon confirmed.
import { getState } from "../data/app_state";
import { createFacts, FACT_KINDS } from "../data/canon";
import { projectToken } from "../data/project_token";
import { flushSave } from "../data/save_queue";
import { pluralPl } from "../doc/text_measures";
import { AiError, aiCall } from "./ai_call";
import { canonFactLine, sceneBackground, sceneNumbers, scenePlainText } from "./context";
import { costText } from "./costs";
import { CANON_FACTS_SENT, callOptions } from "./feature_calls";
import { delimited, EXTRACTION_SYSTEM } from "./prompts";
import { extractedFactKind, matchSubjects, subjectCandidates } from "./subject_match";

export const NO_SCENE_TEXT = "Ta scena nie ma jeszcze tekstu.";
const PROJECT_CHANGED = "Projekt został zmieniony. Wynik AI nie został do niego dopisany.";

/** What the answer must look like: a list of facts, each with exactly these four fields. */
export const FACTS_SCHEMA = {
  type: "object",
  additionalProperties: false,
  required: ["facts"],
  properties: {
    facts: {
      type: "array",
      items: {
        type: "object",
        additionalProperties: false,
        required: ["text", "kind", "subjects", "starts_here"],
        properties: {
          text: { type: "string" },
          kind: { type: "string", enum: FACT_KINDS.map((k) => k.key) },
          subjects: { type: "array", items: { type: "string" } },
          starts_here: { type: "boolean" },
        },
      },
    },
  },
} as const;

export interface ExtractedFact {
  text: string;
  kind: unknown;
  subjects: unknown[];
  startsHere: boolean;
}

/** The facts of an answer; a missing list counts as empty, a text that is not JSON fails with the parser's words. */
export function parseFacts(answer: string): ExtractedFact[] {
  const parsed: unknown = JSON.parse(answer);
  const list = parsed !== null && typeof parsed === "object" ? (parsed as { facts?: unknown }).facts : undefined;
  if (!Array.isArray(list)) return [];
  return list
    .filter((item): item is Record<string, unknown> => item !== null && typeof item === "object")
    .map((item) => ({
      text: typeof item.text === "string" ? item.text : "",
      kind: item.kind,
      subjects: Array.isArray(item.subjects) ? item.subjects : [],
      startsHere: item.starts_here === true,
    }));
}

/**
 * The request's one message: the scene's background, the facts already in
 * the canon (so they are not proposed again), then the text itself.
 */
export function extractionMessage(sceneId: string, text: string): string {
  const state = getState();
  let message = `Tło sceny:\n${sceneBackground(sceneId, state)}\n\n`;
  const known = Object.values(state.canon)
    .filter((f) => f.status !== "rejected")
    .slice(0, CANON_FACTS_SENT);
  if (known.length > 0) {
    const numbers = sceneNumbers(state);
    message += `Kanon (już zapisane — nie powtarzaj):\n${known.map((f) => canonFactLine(f, numbers, state.entities)).join("\n")}\n\n`;
  }
  return `${message}Tekst sceny:\n${delimited(text)}`;
}

/** Asks for the scene's facts and stores each as a proposal to review. */
export async function extractCanonFacts(sceneId: string, signal?: AbortSignal): Promise<{ proposed: number; cost: number }> {
  const token = projectToken();
  await flushSave(sceneId).catch(() => undefined);
  const text = await scenePlainText(sceneId);
  if (text.trim() === "") throw new Error(NO_SCENE_TEXT);

  const result = await aiCall({
    ...callOptions("canonExtraction"),
    system: EXTRACTION_SYSTEM,
    messages: [{ role: "user", content: extractionMessage(sceneId, text) }],
    schema: FACTS_SCHEMA,
    refId: sceneId,
    signal,
  });
  const facts = parseFacts(result.text);
  if (projectToken() !== token) throw new AiError("anulowano", PROJECT_CHANGED);
  const candidates = subjectCandidates(Object.values(getState().entities));
  await createFacts(
    facts.map((fact) => ({
      text: fact.text,
      kind: extractedFactKind(fact.kind),
      subjects: matchSubjects(fact.subjects, candidates),
      sourceScene: sceneId,
      validFrom: fact.startsHere ? sceneId : null,
      validTo: null,
      status: "proposed" as const,
      origin: "ai" as const,
      note: "",
    })),
  );
  return { proposed: facts.length, cost: result.costUsd };
}

const proposals = (n: number): string => `${n} ${pluralPl(n, "propozycja", "propozycje", "propozycji")}`;

/** "3 propozycje do przejrzenia ($0.05)" */
export function extractionTabText(n: number, cost: number): string {
  return `${proposals(n)} do przejrzenia (${costText(cost)})`;
}

/** "3 propozycje faktów — przejrzyj je w zakładce Spójność → Kanon ($0.05)" */
export function extractionPanelText(n: number, cost: number): string {
  return `${proposals(n)} faktów — przejrzyj je w zakładce Spójność → Kanon (${costText(cost)})`;
}
