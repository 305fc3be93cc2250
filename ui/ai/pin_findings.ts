// Open comments that have no place in their scene's text yet are pinned by
// their quote as soon as the scene has an editor. The audit stores its
// findings without one, and a check started from another view has none to
// give; left so, their cards would say the quote was not found although it
// is there. Pinning is looked at when an editor is created and when comments
// arrive for a scene whose editor is live.
//
// Each pin is anchorComment's own: out of the undo history, saved with the
// text like any anchor, and never while a batch rewrite holds the editors
// (those anchors wait for the scene's next opening).
import type { Editor } from "@tiptap/core";
import { appStore, getState } from "../data/app_state";
import type { Comment } from "../data/records";
import { commentIdsIn } from "../doc/comments";
import { editorFor, liveEditors, subscribeEditors } from "../editor/editor_registry";
import { anchorComment, canChangeAnchors } from "./comments_store";

/** Pins every open comment of the scene whose anchor is missing from the editor's text; how many found a place. */
export function pinOpenComments(editor: Editor, sceneId: string): number {
  if (!canChangeAnchors(editor, sceneId)) return 0;
  const open: Comment[] = [];
  for (const c of Object.values(getState().comments)) if (c.sceneId === sceneId && c.status === "open") open.push(c);
  if (open.length === 0) return 0;
  const anchored = commentIdsIn(editor.state.doc);
  let pinned = 0;
  for (const c of open.sort((a, b) => a.createdAt - b.createdAt)) {
    if (!anchored.has(c.id) && anchorComment(editor, c)) pinned++;
  }
  return pinned;
}

/**
 * Watches the editors and the comments until the returned function is
 * called. The pinning itself waits for the current task to finish: an editor
 * finishes setting itself up after it registers, and whoever stores comments
 * with an editor at hand pins them right after adding them, preferring its
 * own range.
 */
export function startPinningFindings(): () => void {
  const seen = new WeakSet<Editor>();
  const waiting = new Set<string>();
  let queued = false;
  let stopped = false;

  const pinWaiting = () => {
    queued = false;
    if (stopped) return;
    const scenes = [...waiting];
    waiting.clear();
    for (const sceneId of scenes) {
      const editor = editorFor(sceneId);
      if (editor) pinOpenComments(editor, sceneId);
    }
  };
  const queue = (sceneId: string) => {
    waiting.add(sceneId);
    if (queued) return;
    queued = true;
    queueMicrotask(pinWaiting);
  };

  // The registry also speaks on every selection change: only editors not met before count.
  const onEditors = () => {
    for (const [key, editor] of liveEditors()) {
      if (seen.has(editor)) continue;
      seen.add(editor);
      queue(key);
    }
  };
  onEditors();
  const stopEditors = subscribeEditors(onEditors);
  const stopComments = appStore.subscribe((state, previous) => {
    if (state.comments === previous.comments) return;
    for (const id in state.comments) {
      const c = state.comments[id]!;
      if (c.status === "open" && !Object.hasOwn(previous.comments, id) && editorFor(c.sceneId)) queue(c.sceneId);
    }
  });
  return () => {
    stopped = true;
    waiting.clear();
    stopEditors();
    stopComments();
  };
}
