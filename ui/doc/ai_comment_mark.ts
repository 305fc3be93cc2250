// The anchor of a comment in the text: a mark carrying the comment's id.
// Several comments may cover the same characters (the mark excludes no other
// mark, not even itself), and typing at either edge does not extend it.
import { Mark } from "@tiptap/core";

export const AI_COMMENT = "aiComment";

export type CommentKind = "ai" | "autor";

export const AiComment = Mark.create({
  name: AI_COMMENT,
  inclusive: false,
  excludes: "",

  addAttributes() {
    return {
      id: {
        default: null,
        parseHTML: (element) => element.getAttribute("data-comment-id"),
        renderHTML: (attributes) => (attributes.id ? { "data-comment-id": attributes.id } : {}),
      },
      kind: {
        default: "ai",
        parseHTML: (element) => element.getAttribute("data-comment-kind") ?? "ai",
        renderHTML: (attributes) => ({
          "data-comment-kind": attributes.kind,
          class: attributes.kind === "autor" ? "ai-comment author-note" : "ai-comment",
        }),
      },
    };
  },

  parseHTML() {
    return [{ tag: "span[data-comment-id]" }];
  },

  renderHTML({ HTMLAttributes }) {
    return ["span", HTMLAttributes, 0];
  },
});
