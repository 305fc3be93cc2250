// The chronology number of a scene as the author types it: a decimal comma
// is read as a point and the leading number is taken; no number is null.

const LEADING_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)/;

export function parseChrono(text: string): number | null {
  const trimmed = text.trim().replace(",", ".");
  const match = LEADING_NUMBER.exec(trimmed);
  if (!match) return null;
  const n = Number(match[0]);
  return Number.isFinite(n) ? n : null;
}

/** The stored number as the field shows it (with a decimal comma), or nothing for null. */
export function chronoText(value: number | null): string {
  return value === null ? "" : String(value).replace(".", ",");
}

/** Whether the typed text already means the shown value (so the field keeps what is being typed). */
export function sameChrono(text: string, shown: string): boolean {
  return parseChrono(text) === parseChrono(shown);
}
