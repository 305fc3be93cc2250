// When a scene opens, anchors of comments that are no longer open (resolved,
// rejected or gone) leave the text. It is an ordinary change, saved like typing;
// so not while a batch rewrite holds the editors, whose result that save would
// overwrite: the anchors wait for the scene's next opening.
import type { Editor } from "@tiptap/core";
import type { Mark } from "@tiptap/pm/model";
import type { Comment, RecordMap } from "../data/records";
import { AI_COMMENT } from "../doc/ai_comment_mark";
import { editorsLocked } from "./editor_registry";

/** Removes the closed comments' anchors; returns how many marked stretches were cleared. */
export function stripClosedComments(editor: Editor, comments: RecordMap<Comment>): number {
  if (editorsLocked()) return 0;
  const found: Array<{ from: number; to: number; mark: Mark }> = [];
  editor.state.doc.descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      if (mark.type.name !== AI_COMMENT) continue;
      const id = mark.attrs.id as unknown;
      const comment = typeof id === "string" && Object.hasOwn(comments, id) ? comments[id] : undefined;
      if (!comment || comment.status !== "open") found.push({ from: pos, to: pos + node.nodeSize, mark });
    }
    return false;
  });
  if (found.length === 0) return 0;
  const tr = editor.state.tr;
  for (const { from, to, mark } of found) tr.removeMark(from, to, mark);
  // Not a step of the author's own: undo does not bring the stale anchors back.
  tr.setMeta("addToHistory", false);
  editor.view.dispatch(tr);
  return found.length;
}
