// The editor's report on the novel's structure and pacing, made from the plan
// of the whole book (no full text). Only the latest report is kept.
import { newId } from "../data/ids";
import { projectToken } from "../data/project_token";
import { host } from "../host/api";
import { AiError, aiCall } from "./ai_call";
import { planOutline } from "./context";
import { callOptions } from "./feature_calls";
import { STRUCTURE_SYSTEM } from "./prompts";
import { CUT_MARK } from "./scene_chat";
import { loadThread, nextMessageTime } from "./threads";

export const STRUCTURE_THREAD = "analiza:struktura";
const PROJECT_CHANGED = "Projekt został zmieniony. Wynik AI nie został do niego dopisany.";

/** Sends the plan outline, streams the report to `onText` and keeps it as the thread's one message. */
export async function analyseStructure(onText: (whole: string) => void, signal?: AbortSignal): Promise<number> {
  const token = projectToken();
  const outline = await planOutline();
  const result = await aiCall({
    ...callOptions("structure"),
    system: STRUCTURE_SYSTEM,
    messages: [{ role: "user", content: outline }],
    onText,
    signal,
  });
  if (projectToken() !== token) throw new AiError("anulowano", PROJECT_CHANGED);
  const at = nextMessageTime();
  // One batch, so the old report is never gone without the new one in its place.
  await host.exec([
    { sql: "DELETE FROM ai_message WHERE thread_id = ?", params: [STRUCTURE_THREAD] },
    {
      sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES (?, ?, 'assistant', ?, ?)",
      params: [newId(at), STRUCTURE_THREAD, result.truncated ? result.text + CUT_MARK : result.text, at],
    },
  ]);
  return result.costUsd;
}

/** The stored report, or null when none was made yet. */
export async function loadStructureReport(): Promise<string | null> {
  const messages = await loadThread(STRUCTURE_THREAD);
  const last = messages.filter((m) => m.role === "assistant").pop();
  return last ? last.content : null;
}
