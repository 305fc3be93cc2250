// Finding a quoted passage in a document, for anchoring comments by the text
// they quote and for applying the assistant's redactions.
import { normalizeForSearch } from "./text_measures";
import { anchorText, forEachTextBlock, type AnchorText, type CardNames } from "./doc_text";
import type { DocRange, SceneDoc } from "./doc";

// Typographic variants that a quote written by hand or by the assistant may
// use in place of what the text has; each folds to one plain character.
const LOOSE_FOLD: Readonly<Record<string, string>> = Object.fromEntries([
  ...[..."„”“«»‘’\"'`"].map((ch) => [ch, '"']),
  ...[..."—–‒-"].map((ch) => [ch, "-"]),
  ...[..."\u00a0\u2009\u202f"].map((ch) => [ch, " "]),
  ["…", "."],
]);

/** The search form of a text with quotation marks, dashes, special spaces and the ellipsis made plain. */
export function quoteFold(text: string): string {
  return Array.from(normalizeForSearch(text), (ch) => LOOSE_FOLD[ch] ?? ch).join("");
}

const foldedChars = new Map<string, string>();

function foldChar(ch: string): string {
  let folded = foldedChars.get(ch);
  if (folded === undefined) foldedChars.set(ch, (folded = quoteFold(ch)));
  return folded;
}

/**
 * The folded text character by character, each folded unit keeping the
 * position of the character it came from, so that a hit in the folded text
 * maps back to the document even where folding changes the length.
 */
function foldAnchor(anchor: AnchorText): AnchorText {
  let text = "";
  const positions: number[] = [];
  for (let i = 0; i < anchor.text.length; ) {
    const cp = anchor.text.codePointAt(i)!;
    const width = cp > 0xffff ? 2 : 1;
    const folded = foldChar(anchor.text.slice(i, i + width));
    text += folded;
    for (let j = 0; j < folded.length; j++) positions.push(anchor.positions[i]);
    i += width;
  }
  return { text, positions };
}

const WHITE_SPACE = /\s/;

/** Every run of white space becomes one space, kept at the position of the run's first character. */
function collapseWhiteSpace(anchor: AnchorText): AnchorText {
  let text = "";
  const positions: number[] = [];
  let lastWasSpace = false;
  for (let i = 0; i < anchor.text.length; i++) {
    const ch = anchor.text[i];
    const isSpace = WHITE_SPACE.test(ch);
    if (isSpace && lastWasSpace) continue;
    text += isSpace ? " " : ch;
    positions.push(anchor.positions[i]);
    lastWasSpace = isSpace;
  }
  return { text, positions };
}

function collectHits(blocks: AnchorText[], quote: string): DocRange[] {
  const hits: DocRange[] = [];
  for (const { text, positions } of blocks) {
    for (let i = text.indexOf(quote); i >= 0; i = text.indexOf(quote, i + 1)) {
      hits.push({ from: positions[i], to: positions[i + quote.length - 1] + 1 });
    }
  }
  return hits;
}

/**
 * The range of a quoted passage within one text block. White space is
 * compared as single spaces; an exact match anywhere wins over a loose one
 * (diacritics, quotation marks, dashes), and among the matches the first one
 * inside the preferred range wins, else the first one.
 */
export function locateQuote(
  doc: SceneDoc,
  quote: string,
  preferred?: DocRange | null,
  cards?: CardNames,
): DocRange | null {
  const wanted = quote.trim().replace(/\s+/g, " ");
  if (!wanted) return null;

  const blocks: AnchorText[] = [];
  forEachTextBlock(doc, (block, pos) => blocks.push(collapseWhiteSpace(anchorText(block, pos, cards))));

  let hits = collectHits(blocks, wanted);
  if (hits.length === 0) {
    const folded = Array.from(wanted, foldChar).join("");
    if (folded) hits = collectHits(blocks.map(foldAnchor), folded);
  }
  if (hits.length === 0) return null;
  if (preferred) {
    const inside = hits.find((h) => h.from >= preferred.from && h.to <= preferred.to);
    if (inside) return inside;
  }
  return hits[0];
}
