// A Manuskript text as a scene document: one paragraph per line, emphasis
// as CommonMark reads it, card references as mentions. Plain text and counts
// are computed as a scene save computes them, with the imported cards' names.
import { checkedDoc, type DocJSON } from "../doc/doc";
import { plainText, type CardNames } from "../doc/doc_text";
import { countText, type TextCounts } from "../doc/text_measures";
import { inlineNodes } from "./manuskript_emphasis";
import { splitRefs, type RefTargets } from "./manuskript_refs";

export interface ImportedText {
  /** The stored form of the document: compact JSON as the editor writes it. */
  doc: string;
  plain: string;
  counts: TextCounts;
  /** Ids of the cards the text mentions. */
  mentions: Set<string>;
}

/** The body's lines; trailing empty lines (the file's last line feeds) are not paragraphs. */
export function bodyLines(body: string): string[] {
  const lines = body.replace(/\r\n?/g, "\n").split("\n");
  while (lines.length > 0 && lines[lines.length - 1]!.trim() === "") lines.pop();
  return lines;
}

/** The document of a body, or null when it holds no text. */
export function importedText(body: string, targets: RefTargets, cards: CardNames): ImportedText | null {
  const lines = bodyLines(body);
  if (lines.length === 0) return null;
  const mentions = new Set<string>();
  const content: DocJSON[] = lines.map((line) => {
    const pieces = splitRefs(line, targets);
    for (const piece of pieces) if (typeof piece !== "string") mentions.add(piece.cardId);
    const inline = inlineNodes(pieces);
    return inline.length > 0 ? { type: "paragraph", content: inline } : { type: "paragraph" };
  });
  // Checked against the schema and written back in the editor's own form.
  const node = checkedDoc({ type: "doc", content });
  const plain = plainText(node, cards);
  return { doc: JSON.stringify(node.toJSON()), plain, counts: countText(plain), mentions };
}
