// The assistant reads a scene, or a selected fragment of it, as an editor
// would and leaves comments pinned to quotes in the text.
import { getState } from "../data/app_state";
import { projectToken } from "../data/project_token";
import { flushSave } from "../data/save_queue";
import type { DocRange } from "../doc/doc";
import { pluralPl } from "../doc/text_measures";
import { AiError, aiCall } from "./ai_call";
import { COMMENT_CATEGORIES } from "./comment_categories";
import { rangeStillHolds, sceneEditor, storeComments, type ReturnedComment } from "./comments_store";
import { sceneBackground, scenePlainText } from "./context";
import { costText } from "./costs";
import { callOptions } from "./feature_calls";
import { COMMENT_SYSTEM, delimited } from "./prompts";

export const EMPTY_SCENE = "Scena jest pusta — nie ma czego komentować.";
export const BAD_ANSWER = "Nie udało się odczytać odpowiedzi modelu (zły format). Spróbuj ponownie.";
export const PROJECT_CHANGED = "Projekt został zmieniony. Wynik AI nie został do niego dopisany.";
export const BUSY_SCENE = "Czytam scenę…";
export const BUSY_FRAGMENT = "Czytam fragment…";

/** What the answer must look like: a list of comments, each with exactly these four fields. */
export const COMMENTS_SCHEMA = {
  type: "object",
  additionalProperties: false,
  required: ["comments"],
  properties: {
    comments: {
      type: "array",
      items: {
        type: "object",
        additionalProperties: false,
        required: ["quote", "category", "comment", "suggestion"],
        properties: {
          quote: { type: "string" },
          category: { type: "string", enum: [...COMMENT_CATEGORIES] },
          comment: { type: "string" },
          suggestion: { type: "string" },
        },
      },
    },
  },
} as const;

export interface CommentedSelection extends DocRange {
  text: string;
}

export interface CommentOutcome {
  created: number;
  anchored: number;
  cost: number;
  /** Whether a fragment was commented rather than the whole scene. */
  fragment: boolean;
}

export function commentRequestText(background: string, text: string, fragment: boolean): string {
  return (
    "Tło (do zrozumienia, nie do komentowania):\n" +
    background +
    "\n\n" +
    (fragment ? "Fragment" : "Tekst sceny") +
    " do skomentowania:\n" +
    delimited(text)
  );
}

function asText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The comments of an answer; a missing list counts as empty, a text that is not JSON fails. */
export function parseComments(answer: string): ReturnedComment[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(answer);
  } catch {
    throw new Error(BAD_ANSWER);
  }
  const list = parsed !== null && typeof parsed === "object" ? (parsed as { comments?: unknown }).comments : undefined;
  if (!Array.isArray(list)) return [];
  return list
    .filter((item): item is Record<string, unknown> => item !== null && typeof item === "object")
    .map((item) => ({
      quote: asText(item.quote),
      category: asText(item.category),
      comment: asText(item.comment),
      suggestion: asText(item.suggestion),
    }));
}

/** Comments a scene, or the given selection of it, and stores what came back. */
export async function commentScene(sceneId: string, selection: CommentedSelection | null): Promise<CommentOutcome> {
  const token = projectToken();
  await flushSave(sceneId).catch(() => undefined);
  const fragment = selection !== null;
  const text = fragment ? selection.text : await scenePlainText(sceneId);
  if (text.trim() === "") throw new Error(EMPTY_SCENE);

  const result = await aiCall({
    ...callOptions("comments", text),
    system: COMMENT_SYSTEM,
    messages: [{ role: "user", content: commentRequestText(sceneBackground(sceneId), text, fragment) }],
    schema: COMMENTS_SCHEMA,
    refId: sceneId,
  });
  const items = parseComments(result.text);
  // Another novel opened meanwhile: the answer is paid for but belongs nowhere, and nothing is shown.
  if (projectToken() !== token || !getState().nodes[sceneId]) throw new AiError("anulowano", PROJECT_CHANGED);

  const editor = sceneEditor(sceneId);
  // The selection is where the author looked when asking; if typing has
  // since moved other words under it, the quotes are found by their text alone.
  const preferred = selection && editor && rangeStillHolds(editor.state.doc, selection, selection.text) ? selection : null;
  const { created, anchored } = await storeComments(sceneId, items, editor, preferred);
  return { created, anchored, cost: result.costUsd, fragment };
}

/** "3 komentarze ($0.04) — 1 nie udało się przypiąć do tekstu" */
export function outcomeText({ created, anchored, cost, fragment }: CommentOutcome): string {
  let text = `${created} ${pluralPl(created, "komentarz", "komentarze", "komentarzy")} (${costText(cost)})`;
  if (!fragment && anchored < created) text += ` — ${created - anchored} nie udało się przypiąć do tekstu`;
  return text;
}
