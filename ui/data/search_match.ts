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
    // Where the first occurrences are: part, start and end in the folded text.
    const spots: number[] = [];
    document.parts.forEach((part, p) => {
      const text = foldedOf(part).text;
      let at = text.indexOf(q);
      while (at >= 0) {
        count++;
        if (spots.length < 3 * SNIPPETS_PER_HIT) spots.push(p, at, q.length);
        at = text.indexOf(q, at + q.length);
      }
    });
    if (count > 0) hits.push(hitOf(document, count, spots));
  }
  return hits;
}

// The snippets of a hit are cut when they are first shown: a query found in
// thousands of places draws only the hits on the screen.
function hitOf(document: SearchDocument, count: number, spots: readonly number[]): SearchHit {
  let snippets: Snippet[] | null = null;
  return {
    document,
    count,
    get snippets(): Snippet[] {
      if (snippets) return snippets;
      snippets = [];
      for (let k = 0; k < spots.length; k += 3) {
        const part = document.parts[spots[k]!]!;
        const { start, end } = sourceRange(foldedOf(part), spots[k + 1]!, spots[k + 2]!);
        snippets.push(makeSnippet(part.label, part.text, start, end));
      }
      return snippets;
    },
  };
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
