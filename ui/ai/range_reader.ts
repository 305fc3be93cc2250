// The text between two document positions as the assistant reads it (text
// blocks joined by a blank line, a hard break a line feed, a mention its
// name), together with the document position each character came from, so
// that a place in the text leads back to the place in the document.
import type { Node as PMNode } from "@tiptap/pm/model";
import { mentionText, type CardNames } from "../doc/doc_text";

export interface RangeText {
  text: string;
  /**
   * For each UTF-16 unit of text its document position: a text character's
   * own, every unit of a mention's name and a hard break's line feed the
   * inline node's; null for the blank line between two blocks.
   */
  positions: Array<number | null>;
}

const BLOCK_SEPARATOR = "\n\n";

function leafText(node: PMNode, cards: CardNames | undefined): string {
  if (node.type.name === "mention") return mentionText(node.attrs, cards);
  if (node.type.name === "hardBreak") return "\n";
  return "";
}

/** Reads the text between from and to (clamped to the document) with its position table. */
export function readRange(doc: PMNode, from: number, to: number, cards?: CardNames): RangeText {
  const size = doc.content.size;
  const start = Math.max(0, Math.min(from, to, size));
  const end = Math.min(size, Math.max(from, to, 0));
  let text = "";
  const positions: Array<number | null> = [];
  let first = true;
  doc.nodesBetween(start, end, (node, pos) => {
    let piece = "";
    let offset = 0;
    if (node.isText) {
      offset = Math.max(start, pos) - pos;
      piece = (node.text ?? "").slice(offset, end - pos);
    } else if (node.isLeaf) {
      piece = leafText(node, cards);
    }
    if (node.isBlock && ((node.isLeaf && piece !== "") || node.isTextblock)) {
      if (first) first = false;
      else {
        text += BLOCK_SEPARATOR;
        for (let i = 0; i < BLOCK_SEPARATOR.length; i++) positions.push(null);
      }
    }
    text += piece;
    if (node.isText) for (let i = 0; i < piece.length; i++) positions.push(pos + offset + i);
    else for (let i = 0; i < piece.length; i++) positions.push(pos);
  });
  return { text, positions };
}
