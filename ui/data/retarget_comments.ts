// Moving comment anchors to another scene (split, merge): the document's
// marks get the ids of fresh copies of the comment records.
import type { Statement } from "../host/api";
import { AI_COMMENT } from "../doc/ai_comment_mark";
import { toDocNode, type DocJSON, type SceneDoc } from "../doc/doc";
import { newId } from "./ids";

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
