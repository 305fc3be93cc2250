// Comment anchors in a document: where a comment's marked stretch lies and
// which comments a document anchors.
import type { Mark } from "@tiptap/pm/model";
import { AI_COMMENT } from "./ai_comment_mark";
import { toDocNode, type DocRange, type SceneDoc } from "./doc";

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

/** Where each anchored comment begins: the start of the first text node marked for it. */
export function commentStarts(doc: SceneDoc): Map<string, number> {
  const starts = new Map<string, number>();
  toDocNode(doc).descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      const id = commentIdOf(mark);
      if (id !== null && !starts.has(id)) starts.set(id, pos);
    }
    return false;
  });
  return starts;
}
