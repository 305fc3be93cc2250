// Conversation threads stored in the project: the discussion under a comment
// ("comment:" + its id) and the scene chat ("chat:" + the scene's id).
//
// Messages are read in the order of their time; every message written in
// one run gets a time strictly after the previous one, so two messages of one
// millisecond keep their order.
import { now, newId } from "../data/ids";
import { host, type Statement } from "../host/api";

export type MessageRole = "user" | "assistant";

export interface ThreadMessage {
  id: string;
  role: MessageRole;
  content: string;
  at: number;
}

export const chatThread = (sceneId: string): string => `chat:${sceneId}`;
export const commentThread = (commentId: string): string => `comment:${commentId}`;

let lastAt = 0;

/** The time of the next message: now, but always after the last one written. */
export function nextMessageTime(): number {
  lastAt = Math.max(now(), lastAt + 1);
  return lastAt;
}

export async function loadThread(threadId: string): Promise<ThreadMessage[]> {
  const rows = await host.query("SELECT id, role, content, at FROM ai_message WHERE thread_id = ? ORDER BY at, rowid", [threadId]);
  return rows.map((r) => ({
    id: String(r.id),
    role: r.role === "assistant" ? "assistant" : "user",
    content: String(r.content ?? ""),
    at: Number(r.at),
  }));
}

/**
 * The condition under which a thread may still grow: its comment, or its
 * scene, still exists. An answer that arrives after the author deleted what
 * it was about is not stored.
 */
function ownerExists(threadId: string): { sql: string; params: string[] } {
  if (threadId.startsWith("comment:")) {
    return { sql: "EXISTS (SELECT 1 FROM ai_comment WHERE id = ?)", params: [threadId.slice("comment:".length)] };
  }
  if (threadId.startsWith("chat:")) {
    return { sql: "EXISTS (SELECT 1 FROM node WHERE id = ? AND kind = 'scene')", params: [threadId.slice("chat:".length)] };
  }
  throw new RangeError(`Nieznany wątek rozmowy: ${threadId}`);
}

function insertMessage(threadId: string, message: ThreadMessage): Statement {
  const owner = ownerExists(threadId);
  return {
    sql: `INSERT INTO ai_message (id, thread_id, role, content, at) SELECT ?, ?, ?, ?, ? WHERE ${owner.sql}`,
    params: [message.id, threadId, message.role, message.content, message.at, ...owner.params],
  };
}

function newMessage(role: MessageRole, content: string): ThreadMessage {
  const at = nextMessageTime();
  return { id: newId(at), role, content, at };
}

async function written(ids: string[]): Promise<boolean> {
  const rows = await host.query(`SELECT count(*) AS n FROM ai_message WHERE id IN (${ids.map(() => "?").join(", ")})`, ids);
  return Number(rows[0]?.n) === ids.length;
}

/**
 * Appends messages to a thread in one batch, in order, while its comment or
 * scene still exists. Returns the messages written, or null when the owner
 * was gone and nothing was written.
 */
export async function appendMessages(
  threadId: string,
  messages: ReadonlyArray<{ role: MessageRole; content: string }>,
): Promise<ThreadMessage[] | null> {
  const rows = messages.map((m) => newMessage(m.role, m.content));
  if (rows.length === 0) return [];
  await host.exec(rows.map((m) => insertMessage(threadId, m)));
  return (await written(rows.map((m) => m.id))) ? rows : null;
}

/** One message, while the thread's owner exists. */
export async function appendMessage(threadId: string, role: MessageRole, content: string): Promise<ThreadMessage | null> {
  const rows = await appendMessages(threadId, [{ role, content }]);
  return rows ? rows[0]! : null;
}

/** The author's question and the assistant's answer, written together after the answer arrived. */
export function appendPair(threadId: string, question: string, answer: string): Promise<ThreadMessage[] | null> {
  return appendMessages(threadId, [
    { role: "user", content: question },
    { role: "assistant", content: answer },
  ]);
}

export async function clearThread(threadId: string): Promise<void> {
  await host.exec([{ sql: "DELETE FROM ai_message WHERE thread_id = ?", params: [threadId] }]);
}
