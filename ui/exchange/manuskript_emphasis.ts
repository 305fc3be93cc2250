// Emphasis in Manuskript's texts, read as CommonMark reads it: *x* and _x_
// italic, **x** and __x__ bold, with CommonMark's flanking rules, so a lone
// "*" after a word (a footnote mark) or an underscore inside a word stays as
// written. Backslash escapes of punctuation are honoured; nothing else of
// Markdown is read.
import type { DocJSON } from "../doc/doc";
import type { RefCard, RefPiece } from "./manuskript_refs";

type MarkName = "bold" | "italic";

interface TextToken {
  kind: "text";
  text: string;
  marks: Set<MarkName>;
}

interface DelimToken {
  kind: "delim";
  ch: "*" | "_";
  count: number;
  orig: number;
  canOpen: boolean;
  canClose: boolean;
  marks: Set<MarkName>;
  at: number;
}

type Token = TextToken | DelimToken;

// A card reference stands in the line as one object-replacement character,
// which counts as a letter for the flanking rules.
const CARD = "\uFFFC";
const WHITESPACE = /\s/u;
const PUNCTUATION = /[\p{P}\p{S}]/u;
const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;

const isWhite = (c: string) => c === "" || WHITESPACE.test(c);
const isPunct = (c: string) => c !== CARD && c !== "" && PUNCTUATION.test(c);

function tokenize(line: string): Token[] {
  const tokens: Token[] = [];
  let text = "";
  const flush = () => {
    if (text) tokens.push({ kind: "text", text, marks: new Set() });
    text = "";
  };
  const chars = Array.from(line);
  for (let i = 0; i < chars.length; ) {
    const c = chars[i]!;
    if (c === "\\" && i + 1 < chars.length && ASCII_PUNCTUATION.test(chars[i + 1]!)) {
      text += chars[i + 1];
      i += 2;
      continue;
    }
    if (c !== "*" && c !== "_") {
      text += c;
      i++;
      continue;
    }
    let end = i;
    while (end < chars.length && chars[end] === c) end++;
    const before = i > 0 ? chars[i - 1]! : "";
    const after = end < chars.length ? chars[end]! : "";
    const left = !isWhite(after) && (!isPunct(after) || isWhite(before) || isPunct(before));
    const right = !isWhite(before) && (!isPunct(before) || isWhite(after) || isPunct(after));
    const canOpen = c === "*" ? left : left && (!right || isPunct(before));
    const canClose = c === "*" ? right : right && (!left || isPunct(after));
    flush();
    tokens.push({ kind: "delim", ch: c, count: end - i, orig: end - i, canOpen, canClose, marks: new Set(), at: tokens.length });
    i = end;
  }
  flush();
  return tokens;
}

function processEmphasis(tokens: Token[]): void {
  const delims = tokens.filter((t): t is DelimToken => t.kind === "delim");
  // The lowest opener worth looking at again, per kind of closer.
  const bottom = new Map<string, number>();
  let current = 0;
  while (current < delims.length) {
    const closer = delims[current]!;
    if (!closer.canClose) {
      current++;
      continue;
    }
    const kind = `${closer.ch}${closer.canOpen ? 1 : 0}${closer.orig % 3}`;
    const floor = bottom.get(kind) ?? -1;
    let found = -1;
    for (let j = current - 1; j >= 0 && delims[j]!.at > floor; j--) {
      const opener = delims[j]!;
      if (opener.ch !== closer.ch || !opener.canOpen) continue;
      const oddMatch =
        (opener.canClose || closer.canOpen) &&
        (opener.orig + closer.orig) % 3 === 0 &&
        !(opener.orig % 3 === 0 && closer.orig % 3 === 0);
      if (!oddMatch) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      bottom.set(kind, current > 0 ? delims[current - 1]!.at : -1);
      if (!closer.canOpen) delims.splice(current, 1);
      else current++;
      continue;
    }
    const opener = delims[found]!;
    const used = opener.count >= 2 && closer.count >= 2 ? 2 : 1;
    const mark: MarkName = used === 2 ? "bold" : "italic";
    for (let k = opener.at + 1; k < closer.at; k++) tokens[k]!.marks.add(mark);
    opener.count -= used;
    closer.count -= used;
    delims.splice(found + 1, current - found - 1);
    current = found + 1;
    if (opener.count === 0) {
      delims.splice(found, 1);
      current--;
    }
    if (closer.count === 0) delims.splice(current, 1);
  }
}

const MARK_ORDER: readonly MarkName[] = ["bold", "italic"];

/** The inline nodes of one line: text with bold and italic marks, and a mention for each card reference. */
export function inlineNodes(pieces: readonly RefPiece[]): DocJSON[] {
  const cards: RefCard[] = [];
  const line = pieces.map((p) => (typeof p === "string" ? p.replaceAll(CARD, "") : (cards.push(p), CARD))).join("");
  const tokens = tokenize(line);
  processEmphasis(tokens);
  const out: DocJSON[] = [];
  const push = (text: string, marks: Set<MarkName>) => {
    if (!text) return;
    const names = MARK_ORDER.filter((m) => marks.has(m));
    const last = out[out.length - 1];
    const same = (node: DocJSON) =>
      node.type === "text" && (node.marks ?? []).map((m) => m.type).join() === names.join();
    if (last && same(last)) last.text += text;
    else out.push(names.length ? { type: "text", text, marks: names.map((type) => ({ type })) } : { type: "text", text });
  };
  let card = 0;
  for (const token of tokens) {
    const text = token.kind === "text" ? token.text : token.ch.repeat(token.count);
    const parts = text.split(CARD);
    parts.forEach((part, i) => {
      if (i > 0) {
        const ref = cards[card++]!;
        out.push({ type: "mention", attrs: { id: ref.cardId, label: ref.name } });
      }
      push(part, token.marks);
    });
  }
  return out;
}
