// Order keys: base-62 fractional keys that sort byte by byte, so inserting
// or moving one item of a list writes one row and never renumbers the rest.
//
// A key is an integer part (a head character that fixes how many digits
// follow) and an optional fractional part that never ends in "0". Keys are
// stored in project files, so every key made here must keep sorting against
// keys made by earlier versions: the rules below are part of the file format.

const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const HEADS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const SMALLEST_INTEGER = "A" + "0".repeat(26);
const FIRST_KEY = "a0";

function digitValue(ch: string): number {
  return DIGITS.indexOf(ch);
}

/** Length of the integer part that starts with head `head`, head included. */
function integerLength(head: string): number {
  const v = HEADS.indexOf(head);
  if (head.length !== 1 || v < 0) throw new Error("invalid order key head: " + head);
  return v < 26 ? 26 - v + 1 : v - 26 + 2;
}

function validateKey(key: string): void {
  if (key === SMALLEST_INTEGER) throw new Error("invalid order key: " + key);
  const n = integerLength(key.charAt(0));
  if (n > key.length) throw new Error("invalid order key: " + key);
  if (key.slice(n).endsWith("0")) throw new Error("invalid order key: " + key);
}

function splitKey(key: string): [integer: string, fraction: string] {
  const n = integerLength(key.charAt(0));
  return [key.slice(0, n), key.slice(n)];
}

/** A digit string strictly between fractions a and b (b absent: above a). */
function midpoint(a: string, b: string | null): string {
  if (b !== null && a >= b) throw new Error(a + " >= " + b);
  if (a.endsWith("0") || (b !== null && b.endsWith("0"))) throw new Error("trailing zero");
  if (b !== null) {
    let n = 0;
    while (n < b.length && (a[n] ?? "0") === b[n]) n++;
    if (n > 0) return b.slice(0, n) + midpoint(a.slice(n), b.slice(n));
  }
  const da = a.length > 0 ? digitValue(a[0]) : 0;
  const db = b !== null ? digitValue(b[0]) : DIGITS.length;
  if (db - da > 1) return DIGITS[Math.round((da + db) / 2)];
  if (b !== null && b.length > 1) return b[0];
  return DIGITS[da] + midpoint(a.slice(1), null);
}

function incrementInteger(x: string): string | null {
  const head = x[0];
  const digits = x.slice(1).split("");
  for (let i = digits.length - 1; i >= 0; i--) {
    const d = digitValue(digits[i]) + 1;
    if (d === DIGITS.length) {
      digits[i] = "0";
    } else {
      digits[i] = DIGITS[d];
      return head + digits.join("");
    }
  }
  if (head === "z") return null;
  const next = HEADS[HEADS.indexOf(head) + 1];
  const zeros = "0".repeat(digits.length);
  const nextLength = integerLength(next);
  if (nextLength > x.length) return next + zeros + "0";
  if (nextLength < x.length) return next + zeros.slice(1);
  return next + zeros;
}

function decrementInteger(x: string): string | null {
  const head = x[0];
  const digits = x.slice(1).split("");
  for (let i = digits.length - 1; i >= 0; i--) {
    const d = digitValue(digits[i]) - 1;
    if (d === -1) {
      digits[i] = "z";
    } else {
      digits[i] = DIGITS[d];
      return head + digits.join("");
    }
  }
  if (head === "A") return null;
  const prev = HEADS[HEADS.indexOf(head) - 1];
  const zs = "z".repeat(digits.length);
  const prevLength = integerLength(prev);
  if (prevLength > x.length) return prev + zs + "z";
  if (prevLength < x.length) return prev + zs.slice(1);
  return prev + zs;
}

/**
 * An order key strictly between a and b; null stands for "no neighbour" on
 * that side. Keys given in the wrong order are swapped.
 */
export function keyBetween(a: string | null, b: string | null): string {
  if (a !== null) validateKey(a);
  if (b !== null) validateKey(b);
  if (a !== null && b !== null && a > b) [a, b] = [b, a];

  if (a === null && b === null) return FIRST_KEY;

  if (a === null) {
    const [ib, fb] = splitKey(b!);
    if (ib === SMALLEST_INTEGER) return ib + midpoint("", fb);
    if (ib < b!) return ib;
    const below = decrementInteger(ib);
    if (below === null) throw new Error("cannot decrement any more");
    return below;
  }

  const [ia, fa] = splitKey(a);
  if (b === null) return incrementInteger(ia) ?? ia + midpoint(fa, null);

  const [ib, fb] = splitKey(b);
  if (ia === ib) return ia + midpoint(fa, fb);
  const above = incrementInteger(ia);
  if (above === null) throw new Error("cannot increment any more");
  return above < b ? above : ia + midpoint(fa, null);
}

/** Whether key is one this module could have made. */
export function isValidKey(key: string): boolean {
  try {
    validateKey(key);
    return true;
  } catch {
    return false;
  }
}

/**
 * A valid key for the place between neighbours read from a file, which a
 * damaged or hand-edited file may give malformed or equal. Such neighbours are
 * passed over: the key is always valid, its place near the one asked for.
 */
export function keyNear(a: string | null, b: string | null): string {
  const left = a !== null && isValidKey(a) ? a : null;
  const right = b !== null && isValidKey(b) ? b : null;
  if (left !== null && left === right) return keyBetween(left, null);
  return keyBetween(left, right);
}

/** n order keys in ascending order, all strictly between a and b. */
export function keysBetween(a: string | null, b: string | null, n: number): string[] {
  if (n <= 0) return [];
  if (a !== null && b !== null && a > b) [a, b] = [b, a];
  if (n === 1) return [keyBetween(a, b)];
  if (b === null) {
    const keys = [keyBetween(a, null)];
    while (keys.length < n) keys.push(keyBetween(keys[keys.length - 1], null));
    return keys;
  }
  if (a === null) {
    const keys = [keyBetween(null, b)];
    while (keys.length < n) keys.push(keyBetween(null, keys[keys.length - 1]));
    return keys.reverse();
  }
  const m = Math.floor(n / 2);
  const c = keyBetween(a, b);
  return [...keysBetween(a, c, m), c, ...keysBetween(c, b, n - m - 1)];
}
