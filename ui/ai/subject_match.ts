// Subject names from an extracted fact matched to the author's cards. An exact
// name anywhere wins over a prefix of an earlier card, so "Anna" finds the
// card "Anna" even when "Anna Kowalska" is older.
import type { Card } from "../data/records";
import { isFactKind } from "../data/canon";
import { normalizeForSearch } from "../doc/text_measures";

/** Names of up to this length match only exactly. */
const SHORT_NAME = 3;

export interface Candidate {
  id: string;
  names: string[];
}

const fold = (text: string): string => normalizeForSearch(text.trim()).trim();

/** The cards a subject may name, oldest first (ids grow with time), with their folded names and nicknames. */
export function subjectCandidates(cards: Iterable<Card>): Candidate[] {
  const out: Candidate[] = [];
  for (const card of cards) {
    if (card.deletedAt !== null || card.kind === "notatka") continue;
    const names = [card.name, ...(card.values.pseudonimy ?? "").split(/[,;]/)].map(fold).filter((n) => n !== "");
    out.push({ id: card.id, names });
  }
  return out.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** The card a subject name refers to, or null. */
export function matchSubject(name: string, candidates: readonly Candidate[]): string | null {
  const wanted = fold(name);
  if (wanted === "") return null;
  const exact = candidates.find((c) => c.names.includes(wanted));
  if (exact) return exact.id;
  if (wanted.length <= SHORT_NAME) return null;
  const prefix = candidates.find((c) => c.names.some((n) => n.startsWith(wanted) || wanted.startsWith(n)));
  return prefix ? prefix.id : null;
}

/** The distinct cards the subject names match, in the names' order; unmatched names are dropped. */
export function matchSubjects(names: readonly unknown[], candidates: readonly Candidate[]): string[] {
  const ids: string[] = [];
  for (const name of names) {
    if (typeof name !== "string") continue;
    const id = matchSubject(name, candidates);
    if (id !== null && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

/** An extracted fact's kind as stored: a kind the program does not know becomes `inne`. */
export function extractedFactKind(kind: unknown): string {
  return typeof kind === "string" && isFactKind(kind) ? kind : "inne";
}
