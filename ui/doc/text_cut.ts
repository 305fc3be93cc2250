// Cuts of text for prompts and previews that never split a character.
//
// Lengths count UTF-16 code units, as String.length does, so a limit of 600
// means the same here as everywhere else a length is stored or shown. A cut
// that would fall between the two halves of a surrogate pair (an emoji, a
// letter beyond the Basic Multilingual Plane) drops that half instead: the
// result may then be one unit shorter than asked, but it is always whole text.

function isHigh(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLow(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

/** The first n units of a text, without a dangling half of a pair at the end. */
export function firstChars(text: string, n: number): string {
  if (n <= 0) return "";
  if (text.length <= n) return text;
  let end = n;
  if (isHigh(text.charCodeAt(end - 1)) && isLow(text.charCodeAt(end))) end--;
  return text.slice(0, end);
}

/** The last n units of a text, without a dangling half of a pair at the start. */
export function lastChars(text: string, n: number): string {
  if (n <= 0) return "";
  if (text.length <= n) return text;
  let start = text.length - n;
  if (isLow(text.charCodeAt(start)) && isHigh(text.charCodeAt(start - 1))) start++;
  return text.slice(start);
}

/**
 * A text cut to n characters: trimmed, every run of white space made one
 * space, and when still longer than n, its first n characters and "…".
 */
export function cutTo(text: string, n: number): string {
  const flat = text.trim().replace(/\s+/g, " ");
  if (flat.length <= n) return flat;
  return firstChars(flat, n) + "…";
}
