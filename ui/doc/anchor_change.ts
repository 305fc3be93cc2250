// Whether two stored documents differ only in comment anchors: pinning a
// comment or clearing stale anchors when an editor opens is saved like typing,
// but it is not the author's writing.
import { Transform } from "@tiptap/pm/transform";
import { AI_COMMENT } from "./ai_comment_mark";
import { parseDoc } from "./doc";
import { sceneSchema } from "./schema";

function withoutAnchors(text: string) {
  const doc = parseDoc(text);
  return new Transform(doc).removeMark(0, doc.content.size, sceneSchema.marks[AI_COMMENT]!).doc;
}

/** True when the two stored texts differ, and only by comment anchors. */
export function onlyAnchorsChanged(before: string, after: string): boolean {
  if (before === after) return false;
  // Neither text holds an anchor: whatever differs is something else.
  if (!before.includes(AI_COMMENT) && !after.includes(AI_COMMENT)) return false;
  try {
    return withoutAnchors(before).eq(withoutAnchors(after));
  } catch {
    return false;
  }
}
