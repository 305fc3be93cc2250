// Names of a scene's versions: the current one is "Wersja A" until the author
// names it, and each new alternative takes the next letter after the ones
// there are, going on as "AA", "AB"… once the alphabet runs out.

export const FIRST_VERSION_NAME = "Wersja A";

/** The name shown for the current version: its stored name, or "Wersja A" when it has none. */
export function currentVersionName(stored: string | null | undefined): string {
  return stored ? stored : FIRST_VERSION_NAME;
}

/** Letters numbered from 1 the way spreadsheet columns are: A…Z, AA…AZ, BA… */
export function letters(n: number): string {
  let out = "";
  for (let rest = n; rest > 0; rest = Math.floor((rest - 1) / 26)) {
    out = String.fromCharCode(65 + ((rest - 1) % 26)) + out;
  }
  return out;
}

/** The name of a new alternative version when the scene has `existing` of them: B for the first. */
export function newVersionName(existing: number): string {
  return `Wersja ${letters(existing + 2)}`;
}
