// The first occurrence of a phrase in a document, compared in folded form
// (lower case, no diacritics): how a scene opened from a search result or a
// note shows the phrase it was opened for.
import type { Node as PMNode } from "@tiptap/pm/model";
import { normalizeForSearch } from "../doc/text_measures";
import type { DocRange } from "../doc/doc";
import { forEachTextBlock } from "../doc/doc_text";

interface FoldedBlock {
  text: string;
  /** For each unit of the folded text, the document positions before and after the character it came from. */
  starts: number[];
  ends: number[];
}

// Characters are folded one by one, so every folded unit knows where it came
// from even where folding changes the length of a text.
function foldBlock(block: PMNode, blockPos: number): FoldedBlock {
  let text = "";
  const starts: number[] = [];
  const ends: number[] = [];
  block.forEach((child, offset) => {
    if (!child.isText) return;
    const start = blockPos + 1 + offset;
    const source = child.text ?? "";
    let i = 0;
    for (const ch of source) {
      const folded = normalizeForSearch(ch);
      text += folded;
      for (let k = 0; k < folded.length; k++) {
        starts.push(start + i);
        ends.push(start + i + ch.length);
      }
      i += ch.length;
    }
  });
  return { text, starts, ends };
}

/**
 * The range of the first occurrence of query in the text of the document's
 * blocks (text only: inline leaves contribute no characters), or null.
 */
export function findPhrase(doc: PMNode, query: string): DocRange | null {
  const needle = normalizeForSearch(query);
  if (needle === "") return null;
  let found: DocRange | null = null;
  forEachTextBlock(doc, (block, pos) => {
    if (found) return;
    const folded = foldBlock(block, pos);
    const at = folded.text.indexOf(needle);
    if (at < 0) return;
    found = { from: folded.starts[at]!, to: folded.ends[at + needle.length - 1]! };
  });
  return found;
}
