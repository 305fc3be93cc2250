// Folding a text to the form searches compare (lower case, no diacritics,
// "ł" as "l"), character by character, with the way back from every folded
// unit to the place it came from. Snippets and selections are cut from the
// text as written, so a match must map back exactly even where folding
// changes the length: a letter followed by a combining mark (as PDFs give
// "ę" as "e" + U+0328) folds to one unit, and the mark to none.
import { normalizeForSearch } from "../doc/text_measures";

export interface FoldedText {
  text: string;
  /**
   * For every unit of the folded text, and once more for its end, the index in
   * the source where the character it came from begins. Null when each folded
   * unit comes from the source unit at the same index (ordinary Polish and
   * Latin text), which spares the map for almost every text.
   */
  starts: Int32Array | null;
}

export interface SourceRange {
  start: number;
  end: number;
}

const UNKNOWN = 0;
const IRREGULAR = 0xffff;
// The fold of each code unit of the Basic Multilingual Plane that folds to
// exactly one unit (never a surrogate), learnt on first sight; IRREGULAR for
// those that vanish or grow, whose folds are kept aside.
const single = new Uint16Array(0x10000);
const irregular = new Map<string, string>();

function foldOf(ch: string): string {
  let folded = irregular.get(ch);
  if (folded === undefined) {
    folded = normalizeForSearch(ch);
    irregular.set(ch, folded);
  }
  return folded;
}

function singleOf(code: number): number {
  let f = single[code]!;
  if (f !== UNKNOWN) return f;
  // NUL folds to itself but reads as "not learnt": it is worked out each time.
  if (code === 0) return 0;
  if (code >= 0xd800 && code <= 0xdfff) {
    f = IRREGULAR;
  } else {
    const folded = normalizeForSearch(String.fromCharCode(code));
    const c = folded.length === 1 ? folded.charCodeAt(0) : -1;
    f = c < 0 || (c >= 0xd800 && c <= 0xdfff) || c === IRREGULAR || c === UNKNOWN ? IRREGULAR : c;
  }
  single[code] = f;
  return f;
}

let scratch = new Uint16Array(4096);

function unitsToString(units: Uint16Array, length: number): string {
  let out = "";
  for (let i = 0; i < length; i += 8192) {
    out += String.fromCharCode.apply(null, units.subarray(i, Math.min(length, i + 8192)) as unknown as number[]);
  }
  return out;
}

/** The folded form of a text with the map back to it. */
export function foldText(source: string): FoldedText {
  const length = source.length;
  if (scratch.length < length) scratch = new Uint16Array(Math.max(length, scratch.length * 2));
  const units = scratch;
  const table = single;
  let i = 0;
  for (; i < length; i++) {
    const code = source.charCodeAt(i);
    let f = table[code]!;
    if (f === UNKNOWN) f = singleOf(code);
    if (f === IRREGULAR) break;
    units[i] = f;
  }
  if (i === length) return { text: unitsToString(units, length), starts: null };
  return foldFrom(source, unitsToString(units, i), i);
}

// The rest of a text from its first character that does not fold to exactly
// one unit: one character (a surrogate pair as one) at a time, with the map.
function foldFrom(source: string, head: string, from: number): FoldedText {
  const length = source.length;
  const starts: number[] = [];
  for (let k = 0; k < from; k++) starts.push(k);
  let text = head;
  let i = from;
  while (i < length) {
    const code = source.charCodeAt(i);
    let width = 1;
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      const low = source.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) width = 2;
    }
    const f = width === 1 ? singleOf(code) : IRREGULAR;
    if (f !== IRREGULAR) {
      text += String.fromCharCode(f);
      starts.push(i);
    } else {
      const folded = foldOf(source.slice(i, i + width));
      text += folded;
      for (let k = 0; k < folded.length; k++) starts.push(i);
    }
    i += width;
  }
  starts.push(length);
  return { text, starts: Int32Array.from(starts) };
}

/** The folded form alone, folded the same way as the texts it is compared with. */
export function foldQuery(query: string): string {
  return foldText(query).text;
}

/**
 * Where a stretch of the folded text (from `at`, `length` units) stands in the
 * source: from the start of the character its first unit came from to the end
 * of the character of its last unit, and on over the combining marks that
 * follow, so that a match never leaves a mark behind.
 */
export function sourceRange(folded: FoldedText, at: number, length: number): SourceRange {
  const end = at + length;
  const starts = folded.starts;
  if (starts === null) return { start: at, end };
  const last = starts[end - 1]!;
  let k = end;
  // A character that folded to several units ends where the next one starts.
  while (starts[k] === last && k < starts.length - 1) k++;
  return { start: starts[at]!, end: starts[k]! };
}

function isContinuation(code: number): boolean {
  // A low surrogate, or a combining mark of the ranges folding removes or text carries.
  return (code >= 0xdc00 && code <= 0xdfff) || (code >= 0x0300 && code <= 0x036f) || (code >= 0x1ab0 && code <= 0x1aff) || (code >= 0x1dc0 && code <= 0x1dff) || (code >= 0x20d0 && code <= 0x20ff) || (code >= 0xfe20 && code <= 0xfe2f);
}

/** Moves a cut forward so that it does not begin inside a character (half a pair, a mark without its letter). */
export function cutForward(text: string, at: number, limit: number): number {
  let i = at;
  while (i < limit && isContinuation(text.charCodeAt(i))) i++;
  return i;
}

/** Moves a cut back so that the piece before it does not end inside a character. */
export function cutBack(text: string, at: number, limit: number): number {
  let i = at;
  while (i > limit && i < text.length && isContinuation(text.charCodeAt(i))) i--;
  return i;
}
