// Tiny document builders for the editor's tests, written as the JSON a
// document is stored as.
import type { DocJSON } from "./doc";

type Mark = NonNullable<DocJSON["marks"]>[number];

export const doc = (...content: DocJSON[]): DocJSON => ({ type: "doc", content });
export const p = (...content: DocJSON[]): DocJSON => (content.length ? { type: "paragraph", content } : { type: "paragraph" });
export const t = (text: string, ...marks: Mark[]): DocJSON => (marks.length ? { type: "text", text, marks } : { type: "text", text });
export const br: DocJSON = { type: "hardBreak" };
export const hr: DocJSON = { type: "horizontalRule" };
export const quote = (...content: DocJSON[]): DocJSON => ({ type: "blockquote", content });
export const ul = (...items: DocJSON[]): DocJSON => ({ type: "bulletList", content: items });
export const ol = (...items: DocJSON[]): DocJSON => ({ type: "orderedList", content: items });
export const li = (...content: DocJSON[]): DocJSON => ({ type: "listItem", content });
export const mention = (id: string | null, label: string | null = null): DocJSON => ({
  type: "mention",
  attrs: { id, label },
});
export const bold: Mark = { type: "bold" };
export const comment = (id: string, kind: "ai" | "autor" = "ai"): Mark => ({ type: "aiComment", attrs: { id, kind } });
