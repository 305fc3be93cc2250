// The first occurrence of a phrase in a document, compared in folded form
// (lower case, no diacritics): how a scene opened from a search result or a
// note shows the phrase it was opened for.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { DocRange } from "../doc/doc";
import { forEachTextBlock } from "../doc/doc_text";
import { foldQuery, foldText, sourceRange } from "../data/search_fold";

interface Run {
  /** Where the run begins in the block's joined text, and in the document. */
  at: number;
  pos: number;
}

function docPosition(runs: readonly Run[], index: number): number {
  let k = runs.length - 1;
  while (k > 0 && runs[k]!.at > index) k--;
  return runs[k]!.pos + (index - runs[k]!.at);
}

/**
 * The range of the first occurrence of query in the text of the document's
 * blocks (text only: inline leaves contribute no characters), or null. The
 * range takes whole characters: a letter written with a combining mark is
 * selected with its mark.
 */
export function findPhrase(doc: PMNode, query: string): DocRange | null {
  const needle = foldQuery(query);
  if (needle === "") return null;
  let found: DocRange | null = null;
  forEachTextBlock(doc, (block, pos) => {
    if (found) return;
    let text = "";
    const runs: Run[] = [];
    block.forEach((child, offset) => {
      if (!child.isText) return;
      runs.push({ at: text.length, pos: pos + 1 + offset });
      text += child.text ?? "";
    });
    const folded = foldText(text);
    const at = folded.text.indexOf(needle);
    if (at < 0) return;
    const { start, end } = sourceRange(folded, at, needle.length);
    found = { from: docPosition(runs, start), to: docPosition(runs, end - 1) + 1 };
  });
  return found;
}
