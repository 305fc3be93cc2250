// Shared pieces of the comment tests: a novel with one scene of given text,
// and that scene opened in the real scene editor.
import type { Editor } from "@tiptap/core";
import { render, waitFor } from "@testing-library/react";
import { getState } from "../data/app_state";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import type { DocJSON } from "../doc/doc";
import { plainText } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { editorFor } from "../editor/editor_registry";
import { SceneEditor } from "../editor/manuscript_view";

export { editorTestHooks, stubLayout } from "../test/render_hooks";

/** A new novel whose selected scene holds the document; the scene's id. */
export async function sceneWith(doc: DocJSON): Promise<string> {
  await createNovel("Uwagi");
  const id = getState().selectedId!;
  const plain = plainText(doc);
  await saveSceneText(id, doc, plain, countText(plain));
  return id;
}

/** Opens the scene in the editor the manuscript view uses and waits for it. */
export async function openSceneEditor(sceneId: string): Promise<Editor> {
  render(<SceneEditor sceneId={sceneId} autoFocus={false} />);
  return waitFor(() => {
    const editor = editorFor(sceneId);
    if (!editor) throw new Error("editor not ready");
    return editor;
  });
}

/** The text each comment's anchor covers in the editor, by comment id. */
export function anchoredTexts(editor: Editor): Record<string, string> {
  const texts: Record<string, string> = {};
  editor.state.doc.descendants((node) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      if (mark.type.name !== "aiComment") continue;
      const id = String(mark.attrs.id);
      texts[id] = (texts[id] ?? "") + node.text;
    }
    return false;
  });
  return texts;
}
