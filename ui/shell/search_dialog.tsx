// "Szukaj": one query over the whole novel, its characters, world, threads
// and notes. The texts are read from the search index once, when the dialog
// opens (after the pending saves are written); each key then searches them
// again. The first screen of hits is drawn at once and the rest once the typing
// pauses, a few per frame, so a query that finds thousands of places never
// holds up the next key.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { setState } from "../data/app_state";
import { openCard } from "../data/cards";
import { reportError } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { foldQuery } from "../data/search_fold";
import { currentSearchDocuments, searchIndexReady } from "../data/search_index";
import {
  MIN_QUERY,
  groupHits,
  searchDocuments,
  totalCount,
  type SearchDocument,
  type SearchHit,
} from "../data/search_match";
import { readSession, writeSession } from "../data/session_store";
import { formatNumber } from "../doc/text_measures";
import { openScene } from "../editor/open_scene";
import { Dialog } from "../widgets/dialog";
import "./search_dialog.css";

export const SEARCH_KEY = "kalamo.search";
export const SEARCH_PLACEHOLDER = "Szukaj w całej powieści, postaciach, świecie i notatkach…";
export const SEARCH_HINT =
  "Wpisz co najmniej 2 litery. Wielkość liter i polskie znaki nie mają znaczenia („lodz” znajdzie „Łódź”).";

/** Hits drawn with the first screen (more than the dialog shows); the rest follow this many per frame. */
export const FIRST_HITS = 12;
const HITS_PER_STEP = 16;
/** The pause in typing after which the rest of the hits are drawn. */
const REST_AFTER_MS = 250;

/** Opens what a hit stands for with the query: a scene with its first match selected, or a card out of the maps. */
export async function openHit(document: SearchDocument, query: string): Promise<void> {
  if (document.target.kind === "scene") return openScene(document.target.id, query);
  await openCard(document.target.id);
  setState({ charMap: false, worldMap: false });
}

export const SEARCH_TIMING = "kalamo:search-query";

/** The search, kept as a performance measure (the benchmarks read it in the web view). */
function timedSearch(documents: readonly SearchDocument[], query: string): SearchHit[] {
  const started = performance.now();
  const hits = searchDocuments(documents, query);
  try {
    performance.clearMeasures(SEARCH_TIMING);
    performance.measure(SEARCH_TIMING, { start: started, end: performance.now(), detail: { query, hits: hits.length } });
  } catch {
    // A run-time without user timing measures nothing.
  }
  return hits;
}

// Drawn once per hit: the steps that add hits do not draw the earlier ones again.
const HitView = memo(function HitView({ hit, onOpen }: { hit: SearchHit; onOpen: (hit: SearchHit) => void }) {
  const { document, count, snippets } = hit;
  return (
    <li>
      <button type="button" className="search-hit" onClick={() => onOpen(hit)}>
        <span className="search-hit-head">
          <b className="search-hit-title">{document.title}</b>
          {document.where !== "" && <span className="search-hit-where"> · {document.where}</span>}
          {count > 1 && <span className="search-hit-count"> · {formatNumber(count)}×</span>}
        </span>
        {snippets.map((s, i) => (
          <span key={i} className="search-snippet">
            {s.label !== "" && <span className="search-snippet-label">{s.label}: </span>}
            {s.before}
            <mark>{s.match}</mark>
            {s.after}
          </span>
        ))}
      </button>
    </li>
  );
});

/** After the next frame has been drawn (a timeout in a run-time that draws no frames). */
function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(resolve, 0));
    else setTimeout(resolve, 16);
  });
}

/**
 * How many of the hits are drawn: the first screen at once, the rest once the
 * typing pauses, a few more after every frame, so that neither a key nor a
 * frame waits for hits nobody sees yet.
 */
function useDrawnCount(hits: readonly SearchHit[]): number {
  const total = hits.length;
  const [drawn, setDrawn] = useState({ hits, count: FIRST_HITS });
  useEffect(() => {
    if (total <= FIRST_HITS) return;
    let live = true;
    let shown = FIRST_HITS;
    const timer = setTimeout(async () => {
      while (live && shown < total) {
        await afterPaint();
        if (!live) return;
        shown = Math.min(total, shown + HITS_PER_STEP);
        setDrawn({ hits, count: shown });
      }
    }, REST_AFTER_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [hits, total]);
  // New hits start again from the first screen, in the very render that shows them.
  return Math.min(drawn.hits === hits ? drawn.count : FIRST_HITS, total);
}

export function SearchDialog({ onClose }: { onClose: () => void }) {
  const [query, setQuery] = useState(() => readSession(SEARCH_KEY) ?? "");
  const [documents, setDocuments] = useState<SearchDocument[] | null>(null);
  const [failed, setFailed] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
    let live = true;
    (async () => {
      try {
        await flushAll();
        await searchIndexReady();
        if (live) setDocuments(currentSearchDocuments());
      } catch (error) {
        reportError(error);
        if (live) setFailed(true);
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  const trimmed = query.trim();
  const tooShort = foldQuery(trimmed).length < MIN_QUERY;
  const hits = useMemo(() => (documents && !tooShort ? timedSearch(documents, trimmed) : []), [documents, trimmed, tooShort]);
  const groups = useMemo(() => groupHits(hits), [hits]);
  // The hit Enter opens is the first one drawn, which is the first of the first group shown.
  const first = groups[0]?.hits[0];
  const drawn = useDrawnCount(hits);
  // Each new query shows its results from the top.
  const results = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (results.current) results.current.scrollTop = 0;
  }, [hits]);

  // One function for every hit, so that hits already drawn are not drawn again.
  const opened = useRef({ trimmed, onClose });
  opened.current = { trimmed, onClose };
  const open = useCallback((hit: SearchHit | undefined) => {
    if (!hit) return;
    opened.current.onClose();
    openHit(hit.document, opened.current.trimmed).catch(reportError);
  }, []);

  // After a failed read the error is shown by the window, and the dialog stays empty.
  let status: string | null = null;
  if (failed) status = null;
  else if (documents === null) status = "Wczytuję…";
  else if (tooShort) status = SEARCH_HINT;
  else if (hits.length === 0) status = "Nic nie znaleziono.";
  else status = `Znaleziono ${formatNumber(totalCount(hits))} razy w ${formatNumber(hits.length)} miejscach.`;

  let budget = drawn;
  return (
    <Dialog title="Szukaj" onClose={onClose} className="search-dialog">
      <input
        ref={input}
        type="text"
        className="wide-input search-input"
        placeholder={SEARCH_PLACEHOLDER}
        aria-label="Szukaj"
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          writeSession(SEARCH_KEY, e.target.value);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            open(first);
          }
        }}
      />
      <div ref={results} className="search-results" data-query={documents === null ? undefined : trimmed}>
        {status !== null && <p className={hits.length > 0 ? "search-status" : "search-status search-status-quiet"}>{status}</p>}
        {groups.map(({ group, hits: inGroup }) => {
          if (budget <= 0) return null;
          const shown = inGroup.slice(0, budget);
          budget -= shown.length;
          return (
            <section key={group} className="search-group">
              <h3>
                {group} ({formatNumber(inGroup.length)})
              </h3>
              <ul>
                {shown.map((hit) => (
                  <HitView key={hit.document.id} hit={hit} onOpen={open} />
                ))}
              </ul>
            </section>
          );
        })}
      </div>
    </Dialog>
  );
}
