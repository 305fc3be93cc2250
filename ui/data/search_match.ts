// Finding a query in the search documents: every place that contains it, how
// often, and the first three occurrences shown in the text as written.
import { cutBack, cutForward, foldQuery, foldText, sourceRange, type FoldedText } from "./search_fold";

export const SEARCH_GROUPS = ["Sceny", "Postacie", "Świat", "Wątki", "Notatki"] as const;
export type SearchGroup = (typeof SEARCH_GROUPS)[number];

/** What a hit opens: a scene in the text view or a card in its view. */
export interface SearchTarget {
  kind: "scene" | "card";
  id: string;
}

export interface SearchPart {
  label: string;
  text: string;
  /** The folded text, made on first use and kept while the text stays the same. */
  folded?: FoldedText;
}

export interface SearchDocument {
  id: string;
  group: SearchGroup;
  title: string;
  where: string;
  parts: SearchPart[];
  target: SearchTarget;
  foldedTitle?: string;
}

export interface Snippet {
  label: string;
  before: string;
  match: string;
  after: string;
}

export interface SearchHit {
  document: SearchDocument;
  count: number;
  snippets: Snippet[];
}

export const MIN_QUERY = 2;
export const SNIPPETS_PER_HIT = 3;
export const SNIPPET_BEFORE = 50;
export const SNIPPET_AFTER = 70;

function foldedOf(part: SearchPart): FoldedText {
  return (part.folded ??= foldText(part.text));
}

/** The stretch of a part's text around one occurrence: up to 50 characters before it and 70 after, "…" where cut. */
export function makeSnippet(label: string, text: string, start: number, end: number): Snippet {
  const from = cutForward(text, Math.max(0, start - SNIPPET_BEFORE), start);
  const to = cutBack(text, Math.min(text.length, end + SNIPPET_AFTER), end);
  return {
    label,
    before: (from > 0 ? "…" : "") + text.slice(from, start),
    match: text.slice(start, end),
    after: text.slice(end, to) + (to < text.length ? "…" : ""),
  };
}

/**
 * The documents that contain the trimmed query (folded), in document order:
 * a title that contains it counts once, and every occurrence in a part counts,
 * occurrences never overlapping. Queries shorter than two characters find nothing.
 */
export function searchDocuments(documents: readonly SearchDocument[], query: string): SearchHit[] {
  const q = foldQuery(query.trim());
  if (q.length < MIN_QUERY) return [];
  const hits: SearchHit[] = [];
  for (const document of documents) {
    const title = (document.foldedTitle ??= foldQuery(document.title));
    let count = title.includes(q) ? 1 : 0;
    const snippets: Snippet[] = [];
    for (const part of document.parts) {
      const folded = foldedOf(part);
      let at = folded.text.indexOf(q);
      while (at >= 0) {
        count++;
        if (snippets.length < SNIPPETS_PER_HIT) {
          const { start, end } = sourceRange(folded, at, q.length);
          snippets.push(makeSnippet(part.label, part.text, start, end));
        }
        at = folded.text.indexOf(q, at + q.length);
      }
    }
    if (count > 0) hits.push({ document, count, snippets });
  }
  return hits;
}

export interface HitGroup {
  group: SearchGroup;
  hits: SearchHit[];
}

/** Hits by group in the groups' order, empty groups left out: the order in which they are drawn. */
export function groupHits(hits: readonly SearchHit[]): HitGroup[] {
  return SEARCH_GROUPS.map((group) => ({ group, hits: hits.filter((h) => h.document.group === group) })).filter(
    (g) => g.hits.length > 0,
  );
}

/** The total of all counts: the number of times the query was found. */
export function totalCount(hits: readonly SearchHit[]): number {
  return hits.reduce((sum, h) => sum + h.count, 0);
}
