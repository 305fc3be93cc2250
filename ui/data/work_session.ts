// The work session of this run: the grouping of saves into a period of
// writing. A session belongs to one project, so it is forgotten whenever a
// project is loaded or closed; its rows are written on a queue of their own,
// which closing waits for.
import { host } from "../host/api";

export interface WorkSession {
  id: string;
  startedAt: number;
  endedAt: number;
  words: number;
  scenes: Record<string, number>;
  nextPlan: string;
  aiRecap: string;
}

let current: WorkSession | null = null;
let writes: Promise<void> = Promise.resolve();

export function currentSession(): WorkSession | null {
  return current;
}

export function forgetCurrentSession(): void {
  current = null;
}

/** Resolves when every queued session write has finished (failed writes included). */
export function sessionWritesDone(): Promise<void> {
  return writes;
}

/**
 * Stores the assistant's recap of a session, so it is paid for once. The
 * row's other columns are left alone; the session of this run follows.
 */
export async function setAiRecap(sessionId: string, text: string): Promise<void> {
  await host.exec([{ sql: "UPDATE work_session SET ai_recap = ? WHERE id = ?", params: [text, sessionId] }]);
  if (current?.id === sessionId) current = { ...current, aiRecap: text };
}
