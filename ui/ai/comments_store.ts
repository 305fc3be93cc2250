// Comments in the project and their anchors in the open editor: storing what
// the assistant returned, pinning a comment to its quote, closing, reopening,
// deleting, and the author's own notes. Rows are written first and the state
// follows; an anchor is added only after its row exists.
//
// An anchor changes the editor's document, which is then saved like typing.
// While a batch rewrite holds the editors read-only, that save would write a
// stale document over the batch's result, so nothing is pinned or unpinned
// then: the comment counts as not anchored, and stale anchors are cleared when
// the scene's editor is next created.
import type { Editor } from "@tiptap/core";
import type { Mark, Node as PMNode } from "@tiptap/pm/model";
import { getState, setState } from "../data/app_state";
import { newId, now } from "../data/ids";
import type { Comment } from "../data/records";
import { flushSave } from "../data/save_queue";
import { AI_COMMENT } from "../doc/ai_comment_mark";
import type { DocRange } from "../doc/doc";
import { plainTextBetween, selectionText } from "../doc/doc_text";
import { locateQuote } from "../doc/quotes";
import { docKeyOf, editorFor, editorsLocked } from "../editor/editor_registry";
import { host, type Statement } from "../host/api";
import { anchorKind, AUTHOR_CATEGORY } from "./comment_categories";

/** One comment as the assistant (or the consistency check) returned it. */
export interface ReturnedComment {
  quote: string;
  category: string;
  comment: string;
  suggestion?: string;
  confidence?: string;
  refs?: string[];
}

export interface StoreResult {
  created: number;
  anchored: number;
}

export type CommentStatus = "open" | "resolved" | "rejected";

export const threadOfComment = (id: string): string => `comment:${id}`;

const INSERT_COMMENT =
  "INSERT INTO ai_comment (id, scene_id, quote, category, body, suggestion, status, created_at, confidence, refs) " +
  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

function insertStatement(c: Comment): Statement {
  return {
    sql: INSERT_COMMENT,
    params: [c.id, c.sceneId, c.quote, c.category, c.body, c.suggestion, c.status, c.createdAt, c.confidence, JSON.stringify(c.refs)],
  };
}

function addToState(added: Comment[], changes: { activeComment?: string | null; pendingNote?: null } = {}): void {
  setState((s) => {
    const comments = { ...s.comments };
    for (const c of added) comments[c.id] = c;
    return { comments, ...changes };
  });
}

/** The live editor of a scene's current text, if one is open. */
export function sceneEditor(sceneId: string): Editor | null {
  return editorFor(sceneId) ?? null;
}

/** Whether anchors may be changed in this editor now, for a comment of this scene. */
export function canChangeAnchors(editor: Editor, sceneId: string): boolean {
  return !editor.isDestroyed && editor.isEditable && !editorsLocked() && docKeyOf(editor) === sceneId;
}

function markRange(editor: Editor, comment: Comment, range: DocRange): void {
  const mark = editor.schema.marks[AI_COMMENT]!.create({ id: comment.id, kind: anchorKind(comment.category) });
  const tr = editor.state.tr.addMark(range.from, range.to, mark);
  // Pinning is not the author's edit: undo leaves it alone.
  tr.setMeta("addToHistory", false);
  editor.view.dispatch(tr);
}

/** Pins the comment to its quote (the first hit inside the preferred range, else the first one); whether a place was found. */
export function anchorComment(editor: Editor, comment: Comment, preferred?: DocRange | null): boolean {
  if (!canChangeAnchors(editor, comment.sceneId)) return false;
  const range = locateQuote(editor.state.doc, comment.quote, preferred, getState().entities);
  if (!range) return false;
  markRange(editor, comment, range);
  return true;
}

function marksOf(doc: PMNode, id: string): Array<{ from: number; to: number; mark: Mark }> {
  const found: Array<{ from: number; to: number; mark: Mark }> = [];
  doc.descendants((node, pos) => {
    if (!node.isInline) return true;
    for (const mark of node.marks) {
      if (mark.type.name === AI_COMMENT && mark.attrs.id === id) found.push({ from: pos, to: pos + node.nodeSize, mark });
    }
    return false;
  });
  return found;
}

/** Takes the comment's anchor out of the text in one transaction; whether the editor could be changed. */
export function removeAnchor(editor: Editor, id: string, sceneId: string): boolean {
  if (!canChangeAnchors(editor, sceneId)) return false;
  const found = marksOf(editor.state.doc, id);
  if (found.length === 0) return true;
  const tr = editor.state.tr;
  for (const { from, to, mark } of found) tr.removeMark(from, to, mark);
  tr.setMeta("addToHistory", false);
  editor.view.dispatch(tr);
  return true;
}

/**
 * Stores the returned comments of a scene in one batch (createdAt = now + i,
 * so the answer's order survives sorting), then pins each in the editor, if
 * one is given.
 */
export async function storeComments(
  sceneId: string,
  items: readonly ReturnedComment[],
  editor: Editor | null,
  preferred?: DocRange | null,
): Promise<StoreResult> {
  const time = now();
  const comments: Comment[] = items.map((item, i) => ({
    id: newId(time + i),
    sceneId,
    quote: item.quote,
    category: item.category,
    body: item.comment,
    suggestion: item.suggestion ?? "",
    status: "open",
    createdAt: time + i,
    confidence: item.confidence ?? "",
    refs: item.refs ?? [],
  }));
  if (comments.length === 0) return { created: 0, anchored: 0 };
  await host.exec(comments.map(insertStatement));
  addToState(comments);
  let anchored = 0;
  if (editor) for (const c of comments) if (anchorComment(editor, c, preferred)) anchored++;
  return { created: comments.length, anchored };
}

/**
 * Sets a comment's status. Closing takes its anchor out of the text; opening
 * pins it again by its quote. Returns whether an opened comment found a place.
 */
export async function setCommentStatus(id: string, status: CommentStatus, editor: Editor | null): Promise<boolean> {
  const comment = getState().comments[id];
  if (!comment) return false;
  await host.exec([{ sql: "UPDATE ai_comment SET status = ? WHERE id = ?", params: [status, id] }]);
  const updated: Comment = { ...comment, status };
  setState((s) => ({
    comments: { ...s.comments, [id]: updated },
    activeComment: s.activeComment === id ? null : s.activeComment,
  }));
  if (!editor) return false;
  if (status !== "open") {
    removeAnchor(editor, id, comment.sceneId);
    return false;
  }
  return anchorComment(editor, updated);
}

/** Deletes a comment with its discussion; its anchor leaves the text first. */
export async function deleteComment(id: string, editor: Editor | null): Promise<void> {
  const comment = getState().comments[id];
  if (!comment) return;
  if (editor) removeAnchor(editor, id, comment.sceneId);
  await host.exec([
    { sql: "DELETE FROM ai_message WHERE thread_id = ?", params: [threadOfComment(id)] },
    { sql: "DELETE FROM ai_comment WHERE id = ?", params: [id] },
  ]);
  setState((s) => {
    const comments = { ...s.comments };
    delete comments[id];
    return { comments, activeComment: s.activeComment === id ? null : s.activeComment };
  });
}

/**
 * Whether a range still holds the text it was taken with: edits since the
 * selection was made may have moved other words under it.
 */
export function rangeStillHolds(doc: PMNode, range: DocRange, text: string): boolean {
  if (!(range.from < range.to) || range.to > doc.content.size) return false;
  const wanted = text.trim();
  const cards = getState().entities;
  return (
    selectionText(doc, range.from, range.to, cards).trim() === wanted ||
    plainTextBetween(doc, range.from, range.to, cards).trim() === wanted
  );
}

/**
 * The author's own note on a stretch of the text; it becomes the active
 * comment. It is pinned exactly over the range while the range still holds
 * the quote, otherwise by the quote, preferring a hit inside the range.
 * Returns the new comment's id, or null for a blank text.
 */
export async function addAuthorNote(
  sceneId: string,
  range: DocRange,
  quote: string,
  text: string,
  editor: Editor | null,
): Promise<string | null> {
  const body = text.trim();
  if (body === "") return null;
  // A save still waiting is written first, so that the note's row never lands before the text it is about.
  await flushSave(sceneId).catch(() => undefined);
  const createdAt = now();
  const comment: Comment = {
    id: newId(createdAt),
    sceneId,
    quote,
    category: AUTHOR_CATEGORY,
    body,
    suggestion: "",
    status: "open",
    createdAt,
    confidence: "",
    refs: [],
  };
  await host.exec([insertStatement(comment)]);
  addToState([comment], { activeComment: comment.id, pendingNote: null });
  if (editor && canChangeAnchors(editor, sceneId)) {
    if (rangeStillHolds(editor.state.doc, range, quote)) markRange(editor, comment, range);
    else anchorComment(editor, comment, range);
  }
  return comment.id;
}

/** Rewrites the text of an author's note, as typed. */
export async function editNoteText(id: string, text: string): Promise<void> {
  if (!getState().comments[id]) return;
  await host.exec([{ sql: "UPDATE ai_comment SET body = ? WHERE id = ?", params: [text, id] }]);
  setState((s) => {
    const comment = s.comments[id];
    return comment ? { comments: { ...s.comments, [id]: { ...comment, body: text } } } : {};
  });
}
