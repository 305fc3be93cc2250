// What the AI panel is doing for each scene: the running action and its
// outcome, and the conversation's question, streamed answer, error and the
// text being typed. Kept by scene, so an answer that began streaming for one
// scene never shows under another, and is still there on coming back.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { ChatScope } from "./scene_chat";
import type { ThreadMessage } from "./threads";

export interface SceneWork {
  /** Busy text of the running action, or null. */
  busy: string | null;
  result: string | null;
  error: unknown;
  messages: ThreadMessage[];
  /** The question shown while its answer comes. */
  asking: string | null;
  /** The answer so far; null when none is coming. */
  streamed: string | null;
  chatError: unknown;
  draft: string;
  scope: ChatScope;
}

const IDLE: SceneWork = Object.freeze({
  busy: null,
  result: null,
  error: null,
  messages: [],
  asking: null,
  streamed: null,
  chatError: null,
  draft: "",
  scope: "scena",
}) as SceneWork;

export const panelWork = createStore<Record<string, SceneWork>>(() => ({}));

export function workOf(sceneId: string): SceneWork {
  return panelWork.getState()[sceneId] ?? IDLE;
}

export function patchWork(sceneId: string, changes: Partial<SceneWork>): void {
  panelWork.setState((all) => ({ ...all, [sceneId]: { ...(all[sceneId] ?? IDLE), ...changes } }));
}

export function useSceneWork(sceneId: string): SceneWork {
  return useStore(panelWork, (all) => all[sceneId] ?? IDLE);
}

/** Forgets everything (another novel was opened). */
export function resetPanelWork(): void {
  panelWork.setState({}, true);
}
