// The assistant's reminder of where the author left off: built from the last
// session's scenes, the note for next time, the open notes and the scenes
// planned next, and stored with the session so it is paid for once.
import { getState, type AppState } from "../data/app_state";
import { projectToken } from "../data/project_token";
import type { Comment, TreeNode } from "../data/records";
import { displayTitle, scenesInOrder } from "../data/tree_rules";
import { setAiRecap } from "../data/work_session";
import { firstChars, lastChars } from "../doc/text_cut";
import { host } from "../host/api";
import { aiCall } from "./ai_call";
import { scenePlainText } from "./context";
import { RECAP_PROMPT } from "./prompts";

/** The last session as the welcome-back summary found it. */
export interface RecapSession {
  id: string;
  scenes: Record<string, number>;
  nextPlan: string;
  aiRecap: string;
}

export interface RecapData {
  session: RecapSession | null;
  /** Scenes the session changed, in reading order. */
  touched: string[];
  /** The author's open notes, newest first. */
  openNotes: Comment[];
  /** The next scenes of the plan. */
  nextScenes: string[];
}

export const NO_SESSION_DATA = "Brak danych o ostatniej sesji.";
const RECENT_SCENES = 5;
const TAIL_CHARS = 1500;
const NOTES_SENT = 8;
const QUOTE_CHARS = 60;
const NEXT_SCENES = 3;

/**
 * The recap data of a session: its touched scenes in reading order, the open
 * notes on scenes that still exist, and the next three scenes still to be
 * written (from just after the last touched one, wrapping round).
 */
export function recapData(session: RecapSession | null, state: AppState = getState()): RecapData {
  const order = scenesInOrder(state.nodes);
  const inSession = new Set(Object.keys(session?.scenes ?? {}));
  const touched = order.filter((n) => inSession.has(n.id)).map((n) => n.id);
  const live = new Set(order.map((n) => n.id));
  const openNotes = Object.values(state.comments)
    .filter((c) => c.category === "autor" && c.status === "open" && live.has(c.sceneId))
    .sort((a, b) => b.createdAt - a.createdAt);
  let last = -1;
  order.forEach((n, i) => {
    if (inSession.has(n.id)) last = i;
  });
  const nextScenes: string[] = [];
  for (let step = 1; step <= order.length && nextScenes.length < NEXT_SCENES; step++) {
    const scene = order[(last + step) % order.length]!;
    if (inSession.has(scene.id)) continue;
    const status = state.scenes[scene.id]?.status ?? "pomysl";
    if (status === "pomysl" || status === "plan") nextScenes.push(scene.id);
  }
  return { session, touched, openNotes, nextScenes };
}

function sceneHeading(node: TreeNode, state: AppState): string {
  const parent = node.parentId ? state.nodes[node.parentId] : undefined;
  return `Scena „${displayTitle(node, state.nodes)}”` + (parent ? ` (${displayTitle(parent, state.nodes)})` : "");
}

/** The message the recap is asked with, or the fixed text when there is nothing to tell. */
export async function recapMessage(data: RecapData, state: AppState = getState()): Promise<string> {
  const parts: string[] = [];
  const recent = data.touched
    .slice(-RECENT_SCENES)
    .map((id) => state.nodes[id])
    .filter((n): n is TreeNode => n !== undefined);
  if (recent.length > 0) {
    const ids = recent.map((n) => n.id);
    const marks = ids.map(() => "?").join(", ");
    const [summaries, ...texts] = await Promise.all([
      host.query<{ scene_id: string; summary: string }>(`SELECT scene_id, summary FROM scene_summary WHERE scene_id IN (${marks})`, ids),
      ...recent.map((node) => scenePlainText(node.id, state)),
    ]);
    const plainOf = new Map(recent.map((node, i) => [node.id, texts[i] as string]));
    const summaryOf = new Map(summaries.map((r) => [r.scene_id, r.summary]));
    for (const node of recent) {
      const lines = [sceneHeading(node, state)];
      if (node.summary.trim() !== "") lines.push(`Plan: ${node.summary}`);
      const summary = summaryOf.get(node.id);
      if (summary !== undefined && summary.trim() !== "") lines.push(`Streszczenie: ${summary}`);
      const plain = plainOf.get(node.id) ?? "";
      if (plain.trim() !== "") lines.push(`Końcówka tekstu: …${lastChars(plain, TAIL_CHARS)}`);
      parts.push(lines.join("\n"));
    }
  }
  const note = data.session?.nextPlan.trim() ?? "";
  if (note !== "") parts.push(`Notatka autora „na następny raz”: ${note}`);
  if (data.openNotes.length > 0) {
    const lines = data.openNotes.slice(0, NOTES_SENT).map((c) => `- ${c.body} (przy „${firstChars(c.quote, QUOTE_CHARS)}”)`);
    parts.push("Otwarte uwagi autora:\n" + lines.join("\n"));
  }
  const next = data.nextScenes.map((id) => state.nodes[id]).filter((n): n is TreeNode => n !== undefined);
  if (next.length > 0) {
    const lines = next.map((node) => {
      const goal = state.scenes[node.id]?.goal ?? "";
      return `- „${displayTitle(node, state.nodes)}”` + (node.summary.trim() !== "" ? `: ${node.summary}` : "") + (goal.trim() !== "" ? ` (cel: ${goal})` : "");
    });
    parts.push("Następne sceny w planie:\n" + lines.join("\n"));
  }
  return parts.length > 0 ? parts.join("\n\n") : NO_SESSION_DATA;
}

/**
 * Asks for the recap, streaming it to `onText`, and stores the trimmed answer
 * with the session. An answer that comes back after another novel was opened
 * is not stored (its cost is counted all the same).
 */
export async function sessionRecap(data: RecapData, onText?: (whole: string) => void, signal?: AbortSignal): Promise<{ text: string; cost: number }> {
  const token = projectToken();
  const message = await recapMessage(data);
  const result = await aiCall({
    task: "podsumowanie",
    system: RECAP_PROMPT,
    messages: [{ role: "user", content: message }],
    expectedOutput: 400,
    maxTokens: 2000,
    refId: null,
    onText,
    signal,
  });
  const text = result.text.trim();
  if (data.session && projectToken() === token) await setAiRecap(data.session.id, text);
  return { text, cost: result.costUsd };
}
