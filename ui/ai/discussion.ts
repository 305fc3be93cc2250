// The author argues with one of the assistant's comments: the comment, the
// text around its quote and the whole discussion so far go with the new
// message; the message and the answer are stored together once the answer
// is there, and only while the comment still exists.
import { getState } from "../data/app_state";
import { projectToken } from "../data/project_token";
import { flushSave } from "../data/save_queue";
import type { Comment } from "../data/records";
import { aiCall, type AiMessage, type AiResult } from "./ai_call";
import { fragmentSurroundings, scenePlainText } from "./context";
import { callOptions, DISCUSSION_SURROUNDINGS } from "./feature_calls";
import { DISCUSSION_SYSTEM } from "./prompts";
import { appendPair, commentThread, loadThread, type ThreadMessage } from "./threads";

/** The opening message: the quote, its surroundings and what the assistant said about it. */
export function discussionOpening(comment: Comment, plain: string): string {
  const { before, after } = fragmentSurroundings(plain, comment.quote, DISCUSSION_SURROUNDINGS);
  let text =
    `Fragment tekstu: «${comment.quote}»\n` +
    `Otoczenie: …${before}[FRAGMENT]${after}…\n\n` +
    `Twój komentarz (${comment.category}): ${comment.body}`;
  if (comment.suggestion !== "") text += `\nTwoja propozycja: ${comment.suggestion}`;
  return text;
}

export interface DiscussionResult {
  result: AiResult;
  /** The thread after the answer; null when nothing was stored (the comment or the project went away). */
  messages: ThreadMessage[] | null;
}

export async function discussComment(
  commentId: string,
  message: string,
  onText?: (whole: string) => void,
  signal?: AbortSignal,
): Promise<DiscussionResult> {
  const comment = getState().comments[commentId];
  if (!comment) throw new Error("Ta uwaga już nie istnieje.");
  const token = projectToken();
  await flushSave(comment.sceneId).catch(() => undefined);
  const thread = commentThread(commentId);
  const [earlier, plain] = await Promise.all([loadThread(thread), scenePlainText(comment.sceneId)]);
  const messages: AiMessage[] = [
    { role: "user", content: discussionOpening(comment, plain) },
    ...earlier.map((m): AiMessage => ({ role: m.role, content: m.content })),
    { role: "user", content: message },
  ];
  const result = await aiCall({
    ...callOptions("discussion"),
    system: DISCUSSION_SYSTEM,
    messages,
    refId: comment.sceneId,
    onText,
    signal,
  });
  if (projectToken() !== token) return { result, messages: null };
  const written = await appendPair(thread, message, result.text);
  return { result, messages: written ? [...earlier, ...written] : null };
}
