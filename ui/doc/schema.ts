// The node and mark types of a scene document, defined once as the editor's
// extensions: the editor is built from sceneExtensions() and every pure helper
// reads documents with sceneSchema, so both always agree on the format.
//
// Nodes: doc, paragraph, blockquote, bulletList, orderedList, listItem,
// horizontalRule, text, hardBreak, mention. Marks: bold, italic, underline,
// strike, aiComment. No headings, code or links.
import { getSchema, type Extensions } from "@tiptap/core";
import { Mention, type MentionOptions } from "@tiptap/extension-mention";
import { StarterKit } from "@tiptap/starter-kit";
import { AiComment } from "./ai_comment_mark";

export interface SceneExtensionOptions {
  /** How the editor suggests and renders mentions; the node's attributes do not change. */
  mention?: Partial<MentionOptions>;
}

export function sceneExtensions(options: SceneExtensionOptions = {}): Extensions {
  return [
    StarterKit.configure({ heading: false, code: false, codeBlock: false, link: false }),
    Mention.configure(options.mention ?? {}),
    AiComment,
  ];
}

export const sceneSchema = getSchema(sceneExtensions());
