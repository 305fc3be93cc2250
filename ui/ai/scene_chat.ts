// The conversation about a scene: kept per scene in the project as the thread
// "chat:" + scene id. A question and its answer are stored together, only
// after the answer came, so a failed question leaves the thread as it was.
import { aiSettings } from "../data/ai_settings";
import { projectToken } from "../data/project_token";
import { flushSave } from "../data/save_queue";
import { aiCall, type AiMessage, type AiResult } from "./ai_call";
import { chatContext, type ChatScope } from "./context";
import type { PanelSelection } from "./panel_scene";
import { EDITOR_SYSTEM, READER_SYSTEM } from "./prompts";
import { appendPair, chatThread, clearThread, loadThread, type ThreadMessage } from "./threads";

export type { ChatScope, PanelSelection };

/** Messages of the thread sent along with a question. */
export const CHAT_HISTORY = 10;
export const CUT_MARK = "\n\n[odpowiedź ucięta]";

/** The scope a question goes with: without a selection, "zaznaczenie" falls back to the whole scene. */
export function effectiveScope(scope: ChatScope, selection: PanelSelection | null): ChatScope {
  return scope === "zaznaczenie" && !selection ? "scena" : scope;
}

export function loadChat(sceneId: string): Promise<ThreadMessage[]> {
  return loadThread(chatThread(sceneId));
}

export function clearChat(sceneId: string): Promise<void> {
  return clearThread(chatThread(sceneId));
}

export interface ChatQuestion {
  sceneId: string;
  question: string;
  scope: ChatScope;
  selection: PanelSelection | null;
  onText?: (whole: string) => void;
  signal?: AbortSignal;
}

/**
 * Asks about the scene with its context and the latest messages of its
 * thread, then stores the question and the answer (a cut answer marked as
 * such) while the same novel is open and the scene still exists.
 */
export async function askAboutScene({ sceneId, question, scope, selection, onText, signal }: ChatQuestion): Promise<AiResult> {
  const token = projectToken();
  await flushSave(sceneId);
  const thread = await loadChat(sceneId);
  const kept = thread.slice(-CHAT_HISTORY);
  const used = effectiveScope(scope, selection);
  const context = await chatContext(sceneId, used, used === "zaznaczenie" ? selection!.text : "");
  const messages: AiMessage[] = [
    { role: "user", content: context },
    ...kept.map((m): AiMessage => ({ role: m.role === "assistant" ? "assistant" : "user", content: m.content })),
    { role: "user", content: question },
  ];
  const result = await aiCall({
    task: "czat",
    system: aiSettings().mode === "kalamo" ? READER_SYSTEM : EDITOR_SYSTEM,
    messages,
    expectedOutput: 700,
    maxTokens: 8000,
    refId: sceneId,
    onText,
    signal,
  });
  if (projectToken() === token) {
    const answer = result.truncated ? result.text + CUT_MARK : result.text;
    await appendPair(chatThread(sceneId), question, answer);
  }
  return result;
}
