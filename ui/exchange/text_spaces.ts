// White space as the import readers collapse it.

// White space that collapses to one space; no-break spaces are the author's own.
const SPACES = /[^\S\u00a0\u2007\u202f]+/gu;

export function collapse(text: string): string {
  return text.replace(SPACES, " ");
}
