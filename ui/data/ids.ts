// Row identifiers (ULIDs) and the clock every stored time comes from.

const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const MAX_TIME = 2 ** 48 - 1;

/** The current time in milliseconds since the Unix epoch. */
export function now(): number {
  return Date.now();
}

/**
 * A new ULID: ten base-32 digits of the time (most significant first) and
 * sixteen random base-32 digits from the platform's cryptographic source.
 */
export function newId(time: number = now()): string {
  if (!Number.isInteger(time) || time < 0 || time > MAX_TIME) {
    throw new RangeError(`ULID time out of range: ${time}`);
  }
  let id = "";
  let t = time;
  for (let i = 0; i < 10; i++) {
    id = CROCKFORD[t % 32] + id;
    t = Math.floor(t / 32);
  }
  // 256 is a multiple of 32, so taking the low five bits keeps every digit equally likely.
  const random = crypto.getRandomValues(new Uint8Array(16));
  for (const byte of random) id += CROCKFORD[byte & 31];
  return id;
}
