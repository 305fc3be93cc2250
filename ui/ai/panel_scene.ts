// The scene the right panel's comment and assistant tabs work on, its live
// editor and that editor's selection. They follow the live editor registry's
// change notification (an editor came or went, took the focus, moved its
// selection) and look again once a second in case something slipped past.
import type { Editor } from "@tiptap/core";
import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import type { RecordMap, TreeNode } from "../data/records";
import { isInside } from "../data/tree_rules";
import { editorFor, lastFocusedKey, subscribeEditors } from "../editor/editor_registry";
import { readRange } from "./range_reader";

const RECHECK_MS = 1000;

/**
 * The selected node when it is a scene; for a selected act or chapter, the
 * scene of the last focused editor when it lies inside it; otherwise none.
 */
export function panelSceneId(nodes: RecordMap<TreeNode>, selectedId: string | null, lastKey: string | null): string | null {
  const selected = selectedId !== null ? nodes[selectedId] : undefined;
  if (!selected) return null;
  if (selected.kind === "scene") return selected.id;
  if (lastKey === null) return null;
  const focused = nodes[lastKey];
  return focused && focused.kind === "scene" && isInside(nodes, selected.id, focused.id) ? focused.id : null;
}

/** Calls check on every change of the registry and once a second. */
function useRegistryFollow(check: () => void): void {
  const latest = useRef(check);
  latest.current = check;
  useEffect(() => {
    const run = () => latest.current();
    run();
    const stop = subscribeEditors(run);
    const timer = setInterval(run, RECHECK_MS);
    return () => {
      stop();
      clearInterval(timer);
    };
  }, []);
}

export function usePanelScene(): string | null {
  const selectedId = useStore(appStore, (s) => s.selectedId);
  const nodes = useStore(appStore, (s) => s.nodes);
  const [lastKey, setLastKey] = useState<string | null>(lastFocusedKey);
  useRegistryFollow(() => setLastKey(lastFocusedKey()));
  return panelSceneId(nodes, selectedId, lastKey);
}

/** The live editor of the panel scene, if one is open. */
export function usePanelEditor(sceneId: string | null): Editor | null {
  const [editor, setEditor] = useState<Editor | null>(() => (sceneId ? editorFor(sceneId) ?? null : null));
  useRegistryFollow(() => {
    const live = sceneId ? editorFor(sceneId) : undefined;
    setEditor(live && !live.isDestroyed ? live : null);
  });
  useEffect(() => {
    const live = sceneId ? editorFor(sceneId) : undefined;
    setEditor(live && !live.isDestroyed ? live : null);
  }, [sceneId]);
  return editor;
}

export interface PanelSelection {
  from: number;
  to: number;
  /** Text between the two positions as the range reader reads it: blocks joined by a blank line, hard breaks as line feeds. */
  text: string;
}

/** The editor's selection when it spans at least two positions and holds some text. */
export function selectionOf(editor: Editor): PanelSelection | null {
  const { from, to } = editor.state.selection;
  if (to - from < 2) return null;
  const text = readRange(editor.state.doc, from, to, getState().entities).text;
  return text.trim() === "" ? null : { from, to, text };
}

function sameSelection(a: PanelSelection | null, b: PanelSelection | null): boolean {
  return a === b || (a !== null && b !== null && a.from === b.from && a.to === b.to && a.text === b.text);
}

export function usePanelSelection(sceneId: string | null): PanelSelection | null {
  const [selection, setSelection] = useState<PanelSelection | null>(null);
  const check = () => {
    const live = sceneId ? editorFor(sceneId) : undefined;
    const next = live && !live.isDestroyed ? selectionOf(live) : null;
    setSelection((prev) => (sameSelection(prev, next) ? prev : next));
  };
  useRegistryFollow(check);
  useEffect(check, [sceneId]);
  return selection;
}

type Update<T> = T | ((previous: T) => T);

/**
 * State kept per scene: a setter taken while one scene was shown keeps
 * writing that scene's value, so an answer that streams in after the author
 * moved to another scene never shows there.
 */
export function useSceneKeyed<T>(sceneId: string | null, initial: T): [T, (update: Update<T>) => void] {
  const values = useRef(new Map<string | null, T>());
  const [, redraw] = useState(0);
  const set = useCallback(
    (update: Update<T>) => {
      const map = values.current;
      const previous = map.has(sceneId) ? (map.get(sceneId) as T) : initial;
      map.set(sceneId, typeof update === "function" ? (update as (p: T) => T)(previous) : update);
      redraw((n) => n + 1);
    },
    // The initial value is the first render's.
    [sceneId],
  );
  const map = values.current;
  return [map.has(sceneId) ? (map.get(sceneId) as T) : initial, set];
}
