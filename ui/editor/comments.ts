// Comment anchors in a document: where a comment's marked stretch lies,
// which comments a document anchors, and moving anchors to another scene.
import type { Mark } from "@tiptap/pm/model";
import type { Statement } from "../host/api";
import { newId } from "../data/ids";
import { AI_COMMENT } from "./ai_comment_mark";
import { toDocNode, type DocJSON, type DocRange, type SceneDoc } from "./doc";

function commentIdOf(mark: Mark): string | null {
  return mark.type.name === AI_COMMENT && typeof mark.attrs.id === "string" ? mark.attrs.id : null;
}

/** From the start of the first text node marked for the comment to the end of the last one. */
export function commentRange(doc: SceneDoc, id: string): DocRange | null {
  let range: DocRange | null = null;
  toDocNode(doc).descendants((node, pos) => {
    if (node.isText && node.marks.some((m) => commentIdOf(m) === id)) {
      range = { from: range?.from ?? pos, to: pos + node.nodeSize };
    }
  });
  return range;
}

/** The ids of every comment anchored in the document. */
export function commentIdsIn(doc: SceneDoc): Set<string> {
  const ids = new Set<string>();
  toDocNode(doc).descendants((node) => {
    for (const mark of node.marks) {
      const id = commentIdOf(mark);
      if (id !== null) ids.add(id);
    }
  });
  return ids;
}

const COPY_COMMENT =
  "INSERT INTO ai_comment (id, scene_id, quote, category, body, suggestion, status, created_at, confidence, refs) " +
  "SELECT ?, ?, quote, category, body, suggestion, status, created_at, confidence, refs FROM ai_comment WHERE id = ?";

export interface Retargeted {
  /** A copy of the document whose anchors of the given comments carry the copies' ids. */
  doc: DocJSON;
  /** One copy of each comment record, belonging to the new scene; the originals stay. */
  statements: Statement[];
  /** Old comment id → id of its copy. */
  newIds: Map<string, string>;
}

/**
 * For text that moves to another scene (split, merge): copies each given
 * comment to a new record of that scene and points the document's anchors at
 * the copies.
 */
export function retargetComments(doc: SceneDoc, sceneId: string, ids: Iterable<string>): Retargeted {
  const newIds = new Map<string, string>();
  const statements: Statement[] = [];
  for (const id of ids) {
    if (newIds.has(id)) continue;
    const fresh = newId();
    newIds.set(id, fresh);
    statements.push({ sql: COPY_COMMENT, params: [fresh, sceneId, id] });
  }
  const retarget = (node: DocJSON): DocJSON => {
    const copy: DocJSON = { ...node };
    if (node.marks) {
      copy.marks = node.marks.map((mark) => {
        const fresh = mark.type === AI_COMMENT ? newIds.get(mark.attrs?.id) : undefined;
        return fresh ? { ...mark, attrs: { ...mark.attrs, id: fresh } } : mark;
      });
    }
    if (node.content) copy.content = node.content.map(retarget);
    return copy;
  };
  return { doc: retarget(toDocNode(doc).toJSON() as DocJSON), statements, newIds };
}
