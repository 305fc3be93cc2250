// The fingerprint of a summarised text: 32-bit FNV-1a over its UTF-16 code
// units (each unit XORed in whole), in lower-case hex, a colon and the length.
// Math.imul keeps the product exact; a float multiply loses the low bits.

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

export function textHash(text: string): string {
  let hash = FNV_OFFSET;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, FNV_PRIME);
  }
  return `${(hash >>> 0).toString(16)}:${text.length}`;
}
