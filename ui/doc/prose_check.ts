// The two mechanical checks of a scene's prose: words repeated close to each
// other and sentences longer than 35 words. Everything here reads the
// document only; the editor turns the highlights into decorations and keeps
// them up to date as the author types (editor/prose_checks.ts).
//
// A block's scan depends on its content alone, so it is kept per node: an
// edit rescans only the blocks it replaced. The repetition pass runs over the
// scans' words with one counter for the whole document; a word's highlight
// depends only on the words within the window around it, which is what lets
// the editor recompute a stretch of the document and get a full pass's result.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { NamedCard } from "./card_names";
import { positionedText } from "./doc_text";
import { normalizeForSearch, wordsLabel } from "./text_measures";

/** A later occurrence at most this many words after an earlier one repeats it. */
export const REPEAT_WINDOW = 35;
/** A sentence of more words than this is long. */
export const LONG_SENTENCE = 35;
/** Shorter (folded) words never count as repetitions. */
export const SHORTEST_WORD = 4;

export const REPEAT_CLASS = "rep";
export const LONG_CLASS = "long-sentence";

const STOP_LIST =
  "jest było była były byli będzie będą może mógł mogła który która które którzy których którym którą tylko jeszcze " +
  "przez przed kiedy gdzie jakby jego tego tych temu sobie siebie mnie ciebie nawet także również więc jednak potem " +
  "teraz tutaj wtedy bardzo trochę wszystko wszystkie nigdy zawsze chyba jakiś jakaś jakie miał miała mieli miało " +
  "został została żeby gdyby jeśli nich nimi niego niej nami swoje swój swoją swoich swojej swoim czego czym komu " +
  "oraz albo lecz czyli podczas między tak taki taka takie tym tej tam aby bez nad pod oni one ona jeden jedna jedno " +
  "dwie dwóch niż ale się nie już też";

/** Words that never count as repetitions, folded as the words they are compared with. */
export const STOP_WORDS: ReadonlySet<string> = new Set(STOP_LIST.split(" ").map(normalizeForSearch));

/** The stem of a folded word: inflected forms of one word mostly share it. */
export function stemOf(folded: string): string {
  if (folded.length >= 7) return folded.slice(0, -2);
  if (folded.length === 6) return folded.slice(0, 5);
  return folded;
}

export const repeatTitle = (word: string) => `Powtórzenie: „${word}”`;
export const longTitle = (words: number) => `Długie zdanie: ${wordsLabel(words)}`;

export interface Highlight {
  from: number;
  to: number;
  className: typeof REPEAT_CLASS | typeof LONG_CLASS;
  title: string;
}

export interface BlockText {
  text: string;
  /** For each UTF-16 unit of text, the document position it stands for. */
  positions: number[];
}

/**
 * The string the checks read in a text block: the characters of its text
 * nodes, and one space for every other inline node (a mention, a hard
 * break), each with its document position. blockPos is the position just
 * before the block.
 */
export function blockText(block: PMNode, blockPos: number): BlockText {
  return positionedText(block, blockPos, () => " ");
}

/** A word that may count as a repetition; positions relative to the block's start. */
export interface Token {
  /** Which word of the block it is, every run of letters counted. */
  index: number;
  word: string;
  folded: string;
  stem: string;
  from: number;
  to: number;
}

export interface BlockScan {
  /** Runs of letters in the block: what it adds to the document's word counter. */
  words: number;
  tokens: Token[];
  /** Long sentences, positions relative to the block's start. */
  longs: Array<{ from: number; to: number; words: number }>;
}

interface Candidate {
  folded: string;
  stem: string;
}

// Prose repeats its vocabulary: each distinct word is folded and judged once.
const candidates = new Map<string, Candidate | null>();
const CANDIDATE_CACHE_LIMIT = 200_000;

function candidateOf(word: string): Candidate | null {
  let known = candidates.get(word);
  if (known !== undefined) return known;
  const folded = normalizeForSearch(word);
  known = folded.length < SHORTEST_WORD || STOP_WORDS.has(folded) ? null : { folded, stem: stemOf(folded) };
  if (candidates.size >= CANDIDATE_CACHE_LIMIT) candidates.clear();
  candidates.set(word, known);
  return known;
}

const LETTER_RUN = /\p{L}+/gu;
const SENTENCE = /[^.!?…]+[.!?…]*/gu;
const WORD_RUN = /[\p{L}\p{N}]+/gu;
const NOT_SPACE = /\S/u;

function longSentences(text: string, positions: number[], out: BlockScan["longs"]): void {
  for (const sentence of text.matchAll(SENTENCE)) {
    const s = sentence[0];
    const words = s.match(WORD_RUN)?.length ?? 0;
    if (words <= LONG_SENTENCE) continue;
    let first = 0;
    while (first < s.length && !NOT_SPACE.test(s[first]!)) first++;
    let last = s.length - 1;
    while (last >= first && !NOT_SPACE.test(s[last]!)) last--;
    if (last < first) continue;
    const at = sentence.index;
    out.push({ from: positions[at + first]!, to: positions[at + last]! + 1, words });
  }
}

const scans = new WeakMap<PMNode, BlockScan>();

/** What the checks find in one text block, read once per node. */
export function scanBlock(block: PMNode): BlockScan {
  const known = scans.get(block);
  if (known) return known;
  const { text, positions } = blockText(block, 0);
  const scan: BlockScan = { words: 0, tokens: [], longs: [] };
  for (const run of text.matchAll(LETTER_RUN)) {
    const index = scan.words++;
    const word = run[0];
    const candidate = candidateOf(word);
    if (!candidate) continue;
    const at = run.index;
    scan.tokens.push({ index, word, folded: candidate.folded, stem: candidate.stem, from: positions[at]!, to: positions[at + word.length - 1]! + 1 });
  }
  longSentences(text, positions, scan.longs);
  scans.set(block, scan);
  return scan;
}

/** A text block with its place in the document: its position and the number of the first word it holds. */
export interface PlacedBlock {
  pos: number;
  end: number;
  firstWord: number;
  scan: BlockScan;
}

/** The text blocks of a document in order (inside quotations and list items too), scanned and placed. */
export function placeBlocks(doc: PMNode): PlacedBlock[] {
  const out: PlacedBlock[] = [];
  let words = 0;
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    const scan = scanBlock(node);
    out.push({ pos, end: pos + node.nodeSize, firstWord: words, scan });
    words += scan.words;
    return false;
  });
  return out;
}

/** Which words name the author's cards and so never count as repetitions. */
export interface NameRules {
  stems: ReadonlySet<string>;
  /** Beginnings of names: a word starting with one is an inflected form of the name. */
  prefixes: ReadonlySet<string>;
  prefixLengths: readonly number[];
  /** Equal for equal rules, so that an unchanged set of names costs no new pass. */
  key: string;
}

const rulesByCards = new WeakMap<object, NameRules>();

/**
 * The name rules of a project's cards: for every card but notes (trashed ones
 * too), each run of at least four letters of its name, folded, gives its stem
 * and its beginning (all but the last two letters, at least four), so that
 * "Marty" and "Bartłomieja" are taken for "Marta" and "Bartłomiej".
 */
export function nameRules(cards: Readonly<Record<string, NamedCard>>): NameRules {
  const known = rulesByCards.get(cards);
  if (known) return known;
  const stems = new Set<string>();
  const prefixes = new Set<string>();
  for (const card of Object.values(cards)) {
    if (card.kind === "notatka") continue;
    for (const run of card.name.matchAll(LETTER_RUN)) {
      const folded = normalizeForSearch(run[0]);
      if (folded.length < SHORTEST_WORD) continue;
      stems.add(stemOf(folded));
      prefixes.add(folded.slice(0, Math.max(SHORTEST_WORD, folded.length - 2)));
    }
  }
  const prefixLengths = [...new Set([...prefixes].map((p) => p.length))].sort((a, b) => a - b);
  const key = `${[...stems].sort().join(" ")}|${[...prefixes].sort().join(" ")}`;
  const rules: NameRules = { stems, prefixes, prefixLengths, key };
  rulesByCards.set(cards, rules);
  return rules;
}

export const NO_NAMES: NameRules = { stems: new Set(), prefixes: new Set(), prefixLengths: [], key: "|" };

function isName(rules: NameRules, token: Token): boolean {
  if (rules.stems.has(token.stem)) return true;
  for (const length of rules.prefixLengths) {
    if (length > token.folded.length) return false;
    if (rules.prefixes.has(token.folded.slice(0, length))) return true;
  }
  return false;
}

interface Occurrence {
  n: number;
  from: number;
  to: number;
  marked: boolean;
}

/**
 * The repetition highlights of the words numbered from `fromWord` up to (not
 * including) `toWord`, in no particular order. Only the words within the
 * window on either side are read: whether a word is highlighted, and with
 * which word in its tooltip, depends on nothing further away.
 */
export function repeatHighlights(blocks: readonly PlacedBlock[], names: NameRules, fromWord: number, toWord: number): Highlight[] {
  const out: Highlight[] = [];
  const start = fromWord - REPEAT_WINDOW;
  const end = toWord + REPEAT_WINDOW;
  const last = new Map<string, Occurrence>();
  const wanted = (n: number) => n >= fromWord && n < toWord;
  for (let b = firstBlockWith(blocks, start); b < blocks.length; b++) {
    const block = blocks[b]!;
    if (block.firstWord >= end) break;
    for (const token of block.scan.tokens) {
      const n = block.firstWord + token.index;
      if (n < start) continue;
      if (n >= end) break;
      if (isName(names, token)) continue;
      const from = block.pos + token.from;
      const to = block.pos + token.to;
      const earlier = last.get(token.stem);
      if (earlier && n - earlier.n <= REPEAT_WINDOW) {
        const title = repeatTitle(token.word);
        if (!earlier.marked && wanted(earlier.n)) out.push({ from: earlier.from, to: earlier.to, className: REPEAT_CLASS, title });
        if (wanted(n)) out.push({ from, to, className: REPEAT_CLASS, title });
        last.set(token.stem, { n, from, to, marked: true });
      } else {
        last.set(token.stem, { n, from, to, marked: false });
      }
    }
  }
  return out;
}

/** The index of the first block holding word `n` or a later one. */
export function firstBlockWith(blocks: readonly PlacedBlock[], n: number): number {
  let lo = 0;
  let hi = blocks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const block = blocks[mid]!;
    if (block.firstWord + block.scan.words <= n) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The long-sentence highlights of one placed block. */
export function longHighlights(block: PlacedBlock): Highlight[] {
  return block.scan.longs.map((s) => ({ from: block.pos + s.from, to: block.pos + s.to, className: LONG_CLASS, title: longTitle(s.words) }));
}

export interface CheckSettings {
  repeats: boolean;
  long: boolean;
  names: NameRules;
}

/** Whether two settings give the same highlights on every document. */
export function sameSettings(a: CheckSettings, b: CheckSettings): boolean {
  return a.repeats === b.repeats && a.long === b.long && (!a.repeats || a.names.key === b.names.key);
}

/** All highlights of a document: the whole pass the editor's updates must always agree with. */
export function checkDoc(doc: PMNode, settings: CheckSettings): Highlight[] {
  if (!settings.repeats && !settings.long) return [];
  const blocks = placeBlocks(doc);
  const out: Highlight[] = [];
  if (settings.long) for (const block of blocks) out.push(...longHighlights(block));
  if (settings.repeats) out.push(...repeatHighlights(blocks, settings.names, 0, Number.MAX_SAFE_INTEGER));
  return out;
}
