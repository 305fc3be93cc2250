// The word-level difference between the author's fragment and the
// assistant's rewrite of it, and the text made from the changes the author
// keeps. Words are Unicode letter and digit runs, so Polish diacritics and
// combining accents never split a word, and no token ever holds half of a
// surrogate pair.

export interface SameSegment {
  kind: "same";
  text: string;
}

export interface ChangeSegment {
  kind: "change";
  id: number;
  /** The author's text this change removes (may be empty). */
  del: string;
  /** The proposal's text it puts in its place (may be empty). */
  ins: string;
}

export type DiffSegment = SameSegment | ChangeSegment;

/** Token pairs above which the table is built over sentences instead of words. */
export const DIFF_PAIR_CAP = 4_000_000;

// A letter or digit run keeps the combining marks that follow its letters;
// anything else (a lone mark too) is one code point of its own.
const WORD_TOKEN = /\s+|[\p{L}\p{N}][\p{L}\p{N}\p{M}]*|[\s\S]/gu;

// A sentence is what lies up to its marks, the marks and the white space
// after them; marks with no sentence before them stand alone, as does a run
// of line breaks at the start.
const SENTENCE_TOKEN = /[^.!?…\n]+[.!?…]*\s*|\n+|[.!?…]+\s*/gu;

export function wordTokens(text: string): string[] {
  return text.match(WORD_TOKEN) ?? [];
}

export function sentenceTokens(text: string): string[] {
  return text.match(SENTENCE_TOKEN) ?? [];
}

const WHITE_ONLY = /^\s+$/u;

/** Numbers the tokens of both lists so that equal tokens get equal numbers. */
function numbered(a: readonly string[], b: readonly string[]): [Uint32Array, Uint32Array] {
  const ids = new Map<string, number>();
  const number = (list: readonly string[]) => {
    const out = new Uint32Array(list.length);
    for (let i = 0; i < list.length; i++) {
      let id = ids.get(list[i]);
      if (id === undefined) ids.set(list[i], (id = ids.size));
      out[i] = id;
    }
    return out;
  };
  return [number(a), number(b)];
}

function tooMany(a: readonly string[], b: readonly string[]): boolean {
  return a.length * b.length > DIFF_PAIR_CAP;
}

/** The segments of two token lists, walked over their longest common subsequence. */
function diffTokens(a: readonly string[], b: readonly string[]): DiffSegment[] {
  const n = a.length;
  const m = b.length;
  const [ia, ib] = numbered(a, b);
  const w = m + 1;
  // L[p][q] at p * w + q; the row and column past the ends stay 0.
  const table = new Uint32Array((n + 1) * w);
  for (let p = n - 1; p >= 0; p--) {
    const row = p * w;
    const below = row + w;
    const tp = ia[p];
    for (let q = m - 1; q >= 0; q--) {
      if (tp === ib[q]) table[row + q] = table[below + q + 1] + 1;
      else {
        const down = table[below + q];
        const right = table[row + q + 1];
        table[row + q] = down > right ? down : right;
      }
    }
  }

  const segments: DiffSegment[] = [];
  let same = "";
  let del = "";
  let ins = "";
  let nextId = 0;
  const close = () => {
    if (del === "" && ins === "") return;
    if (same !== "") segments.push({ kind: "same", text: same });
    segments.push({ kind: "change", id: nextId++, del, ins });
    same = del = ins = "";
  };

  let p = 0;
  let q = 0;
  while (p < n || q < m) {
    if (p < n && q < m && ia[p] === ib[q]) {
      const pending = del !== "" || ins !== "";
      if (pending && WHITE_ONLY.test(a[p]) && p + 1 < n && q + 1 < m && ia[p + 1] !== ib[q + 1]) {
        del += a[p];
        ins += b[q];
      } else {
        close();
        same += a[p];
      }
      p++;
      q++;
    } else if (q < m && (p >= n || table[p * w + q + 1] >= table[(p + 1) * w + q])) {
      ins += b[q++];
    } else {
      del += a[p++];
    }
  }
  close();
  if (same !== "") segments.push({ kind: "same", text: same });
  return segments;
}

/**
 * The segments from the author's fragment to the proposal: over words, over
 * sentences when the word table would be too large, and as one change of the
 * whole text when even the sentence table would be.
 */
export function wordDiff(author: string, proposal: string): DiffSegment[] {
  let a = wordTokens(author);
  let b = wordTokens(proposal);
  if (tooMany(a, b)) {
    a = sentenceTokens(author);
    b = sentenceTokens(proposal);
  }
  if (tooMany(a, b)) {
    if (author === proposal) return author === "" ? [] : [{ kind: "same", text: author }];
    return [{ kind: "change", id: 0, del: author, ins: proposal }];
  }
  return diffTokens(a, b);
}

/** The text with the chosen changes made and the others left as the author had it. */
export function composeText(segments: readonly DiffSegment[], chosen: ReadonlySet<number>): string {
  let out = "";
  for (const s of segments) {
    if (s.kind === "same") out += s.text;
    else out += chosen.has(s.id) ? s.ins : s.del;
  }
  return out;
}

/** Each change's offset in the author's fragment, by id. */
export function changeOffsets(segments: readonly DiffSegment[]): Map<number, number> {
  const offsets = new Map<number, number>();
  let k = 0;
  for (const s of segments) {
    if (s.kind === "same") k += s.text.length;
    else {
      offsets.set(s.id, k);
      k += s.del.length;
    }
  }
  return offsets;
}

function changeKey(offset: number, del: string): string {
  return `${offset}\u0000${del}`;
}

/**
 * The unchecked ids after the diff was computed anew: a new change stays
 * unchecked when an unchecked change of the old diff removed the same text
 * at the same place in the author's fragment. Ids alone would point at
 * other changes once the proposal was edited.
 */
export function carryUnchecked(
  before: readonly DiffSegment[],
  unchecked: ReadonlySet<number>,
  after: readonly DiffSegment[],
): Set<number> {
  const oldOffsets = changeOffsets(before);
  const keys = new Set<string>();
  for (const s of before) {
    if (s.kind === "change" && unchecked.has(s.id)) keys.add(changeKey(oldOffsets.get(s.id)!, s.del));
  }
  const next = new Set<number>();
  if (keys.size === 0) return next;
  const newOffsets = changeOffsets(after);
  for (const s of after) {
    if (s.kind === "change" && keys.has(changeKey(newOffsets.get(s.id)!, s.del))) next.add(s.id);
  }
  return next;
}
