// Text measures (words, characters, standard pages), Polish number and
// plural forms, the local day of the word log, and the folded form every
// filter and search compares texts in.

export interface TextCounts {
  words: number;
  chars: number;
}

// Character classes for counting words.
const OTHER = 1;
const WORD = 2; // a letter or digit
const MARK = 3; // a combining mark: continues the word it follows
const JOINER = 4; // "-", "'" or U+2019: joins two runs of letters and digits

const WORD_CHAR = /[\p{L}\p{N}]/u;
const MARK_CHAR = /\p{M}/u;

function classify(cp: number): number {
  if (cp === 0x2d || cp === 0x27 || cp === 0x2019) return JOINER;
  const ch = String.fromCodePoint(cp);
  if (WORD_CHAR.test(ch)) return WORD;
  if (MARK_CHAR.test(ch)) return MARK;
  return OTHER;
}

// Classes of the Basic Multilingual Plane, filled on first sight of each
// code unit (0 = not yet known); the few characters beyond it are cached aside.
const bmpClass = new Uint8Array(0x10000);
const astralClass = new Map<number, number>();

function classOf(cp: number): number {
  if (cp < 0x10000) {
    let k = bmpClass[cp];
    if (k === 0) bmpClass[cp] = k = classify(cp);
    return k;
  }
  let k = astralClass.get(cp);
  if (k === undefined) astralClass.set(cp, (k = classify(cp)));
  return k;
}

/**
 * Words and characters of a text. A word is a maximal run of letters and
 * digits (combining marks included) that may continue through one "-", "'"
 * or U+2019 into a further run; characters are code points other than line
 * feeds. One pass over the code units, nothing allocated per word.
 */
export function countText(text: string): TextCounts {
  const length = text.length;
  let words = 0;
  let chars = 0;
  // 0: outside a word; 1: inside a word; 2: just after a joiner that follows a word
  let state = 0;
  for (let i = 0; i < length; i++) {
    let cp = text.charCodeAt(i);
    if (cp === 10) {
      state = 0;
      continue;
    }
    chars++;
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
        i++;
      }
    }
    switch (classOf(cp)) {
      case WORD:
        if (state === 0) words++;
        state = 1;
        break;
      case MARK:
        if (state === 2) state = 0;
        break;
      case JOINER:
        state = state === 1 ? 2 : 0;
        break;
      default:
        state = 0;
    }
  }
  return { words, chars };
}

const formats = new Map<string, Intl.NumberFormat>();

function numberFormat(minFraction: number, maxFraction: number): Intl.NumberFormat {
  const key = `${minFraction}:${maxFraction}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat("pl-PL", { minimumFractionDigits: minFraction, maximumFractionDigits: maxFraction });
    formats.set(key, f);
  }
  return f;
}

/**
 * A number in the Polish format: thousands grouped by a no-break space from
 * five digits on (1234, 12 345), a decimal comma, at most three decimals.
 */
export function formatNumber(n: number): string {
  return numberFormat(0, 3).format(n);
}

/** The Polish plural form for n: one for 1, few for 2–4 (but not 12–14) at the end, many otherwise. */
export function pluralPl(n: number, one: string, few: string, many: string): string {
  if (n === 1) return one;
  const ones = n % 10;
  const tens = n % 100;
  if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return few;
  return many;
}

/** "1 słowo", "3 słowa", "12 słów". */
export function wordsLabel(n: number): string {
  return `${formatNumber(n)} ${pluralPl(n, "słowo", "słowa", "słów")}`;
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** Lower case without diacritics, "ł" read as "l": the form in which texts are searched (Łódź → lodz). */
export function normalizeForSearch(text: string): string {
  return text.toLowerCase().normalize("NFD").replace(COMBINING_MARKS, "").replace(/ł/g, "l");
}

/** The local date of a time, written YYYY-MM-DD. */
export function localDay(time: number): string {
  const d = new Date(time);
  const month = String(d.getMonth() + 1).padStart(2, "0");
  const day = String(d.getDate()).padStart(2, "0");
  return `${String(d.getFullYear()).padStart(4, "0")}-${month}-${day}`;
}

/** At most one decimal, exactly one below 10. */
function formatMeasure(value: number): string {
  return value < 10 ? numberFormat(1, 1).format(value) : numberFormat(0, 1).format(value);
}

/** Standard pages (1800 characters) and publisher's sheets (40 000 characters). */
export function pagesLabel(chars: number): string {
  return `${formatMeasure(chars / 1800)} str. znorm. · ${formatMeasure(chars / 40000)} ark.`;
}
