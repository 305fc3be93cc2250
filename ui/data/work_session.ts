// The work session of this run: the grouping of saves into a period of
// writing. A session belongs to one project, so it is forgotten whenever a
// project is loaded or closed; its rows are written on a queue of their own,
// which closing waits for.
import { host, type Row } from "../host/api";
import { newId } from "./ids";
import { isPlainObject, readJsonColumn } from "./json_columns";
import { projectToken } from "./project_token";
import { setSceneSaveReporter } from "./scene_text";

export interface WorkSession {
  id: string;
  startedAt: number;
  endedAt: number;
  words: number;
  scenes: Record<string, number>;
  nextPlan: string;
  aiRecap: string;
}

/** A session goes on while the author comes back within two hours. */
export const SESSION_GAP_MS = 7_200_000;
/** The welcome-back summary greets the author after three hours away. */
export const LONG_BREAK_MS = 10_800_000;

let current: WorkSession | null = null;
let writes: Promise<void> = Promise.resolve();
// Sessions whose row write is queued and not yet started: later activity only
// changes the record the queued write will take, so a burst of saves costs one write.
const unwritten = new Map<string, WorkSession>();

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

function logFailure(error: unknown): void {
  console.error("Sesja pracy:", error instanceof Error ? error.message : String(error));
}

/** Queues a job after every earlier session write; its failure is its own. */
function enqueue<T>(job: () => Promise<T>): Promise<T> {
  const run = writes.then(job);
  writes = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

const num = (v: Row[string] | undefined): number => (typeof v === "number" ? v : Number(v ?? 0) || 0);

function sceneWords(value: unknown): Record<string, number> | null {
  if (!isPlainObject(value)) return null;
  const out: Record<string, number> = {};
  for (const [id, words] of Object.entries(value)) out[id] = typeof words === "number" && Number.isFinite(words) ? words : 0;
  return out;
}

function sessionFromRow(r: Row): WorkSession {
  const scenes = readJsonColumn(typeof r.scenes === "string" ? r.scenes : null, {}, sceneWords);
  return {
    id: String(r.id),
    startedAt: num(r.started_at),
    endedAt: num(r.ended_at),
    words: num(r.words),
    scenes: scenes.ok ? scenes.value : {},
    nextPlan: String(r.next_plan ?? ""),
    aiRecap: String(r.ai_recap ?? ""),
  };
}

const SESSION_COLUMNS = "id, started_at, ended_at, words, scenes, next_plan, ai_recap";

/** The stored sessions, newest first by their end. */
export async function recentSessions(limit = 8): Promise<WorkSession[]> {
  const rows = await host.query(`SELECT ${SESSION_COLUMNS} FROM work_session ORDER BY ended_at DESC, rowid DESC LIMIT ?`, [limit]);
  return rows.map(sessionFromRow);
}

export function isLongBreak(session: WorkSession | null | undefined, now: number, limit = LONG_BREAK_MS): boolean {
  return session != null && now - session.endedAt >= limit;
}

// Inserts the whole row, or on a known id refreshes only what activity
// changes: a note or a recap written meanwhile stays.
async function upsert(session: WorkSession): Promise<void> {
  await host.exec([
    {
      sql:
        `INSERT INTO work_session (${SESSION_COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?) ` +
        "ON CONFLICT(id) DO UPDATE SET ended_at = excluded.ended_at, words = excluded.words, scenes = excluded.scenes",
      params: [
        session.id,
        session.startedAt,
        session.endedAt,
        session.words,
        JSON.stringify(session.scenes),
        session.nextPlan,
        session.aiRecap,
      ],
    },
  ]);
}

function queueUpsert(session: WorkSession, token: string | null): void {
  const queued = unwritten.has(session.id);
  unwritten.set(session.id, session);
  if (queued) return;
  void enqueue(async () => {
    const latest = unwritten.get(session.id)!;
    unwritten.delete(session.id);
    // A write left over from a project that has since been closed goes nowhere.
    if (projectToken() !== token) return;
    await upsert(latest);
  }).catch(logFailure);
}

async function activity(sceneId: string, delta: number, time: number, token: string | null): Promise<void> {
  if (projectToken() !== token) return;
  let session = current;
  if (!session || time - session.endedAt > SESSION_GAP_MS) {
    const [newest] = await recentSessions(1);
    if (projectToken() !== token) return;
    session =
      newest && time - newest.endedAt <= SESSION_GAP_MS
        ? newest
        : { id: newId(time), startedAt: time, endedAt: time, words: 0, scenes: {}, nextPlan: "", aiRecap: "" };
  }
  session = {
    ...session,
    endedAt: time,
    words: session.words + delta,
    scenes: { ...session.scenes, [sceneId]: (session.scenes[sceneId] ?? 0) + delta },
  };
  current = session;
  queueUpsert(session, token);
}

/**
 * Adds a scene save to the work session: continues the session of this run,
 * or the newest stored one when the author came back within two hours, or
 * starts a new one. Runs on the session chain; a failure is only logged.
 */
export function recordSessionActivity(sceneId: string, delta: number, time: number): Promise<void> {
  const token = projectToken();
  return enqueue(() => activity(sceneId, delta, time, token)).catch(logFailure);
}

setSceneSaveReporter(recordSessionActivity);

/** Writes the note for next time, after the session's queued writes (its row may not exist before them). */
export async function setNextPlan(sessionId: string, text: string): Promise<void> {
  await enqueue(async () => {
    await host.exec([{ sql: "UPDATE work_session SET next_plan = ? WHERE id = ?", params: [text, sessionId] }]);
    followField(sessionId, { nextPlan: text });
  });
}

/**
 * Stores the assistant's recap of a session, so it is paid for once. The
 * row's other columns are left alone; the session of this run follows.
 */
export async function setAiRecap(sessionId: string, text: string): Promise<void> {
  await enqueue(async () => {
    await host.exec([{ sql: "UPDATE work_session SET ai_recap = ? WHERE id = ?", params: [text, sessionId] }]);
    followField(sessionId, { aiRecap: text });
  });
}

// The session of this run, and a row whose first write is still queued, take the text too.
function followField(sessionId: string, change: Partial<WorkSession>): void {
  if (current?.id === sessionId) current = { ...current, ...change };
  const waiting = unwritten.get(sessionId);
  if (waiting) unwritten.set(sessionId, { ...waiting, ...change });
}
