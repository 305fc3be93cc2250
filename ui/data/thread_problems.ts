// The free check of plot threads left open: for every thread card, what still
// waits to be closed or broke off halfway. Pure over the state; no AI.
import { cardDisplayName } from "../doc/card_names";
import { formatNumber, pluralPl } from "../doc/text_measures";
import type { AppState } from "./app_state";
import type { Card, Link } from "./records";
import { scenesInOrder } from "./tree_rules";

export const THREADS_INTRO =
  "Sprawdzane na podstawie wątków z Planu (bez AI, za darmo): które tajemnice, obietnice i konflikty wciąż czekają na domknięcie albo urwały się w połowie.";
export const NO_THREADS = "Nie ma jeszcze wątków (Plan → Wątki).";
export const ALL_THREADS_CLOSED = "Wszystkie wątki wyglądają na domknięte ✓";

export const NO_SCENES = "nie ma żadnej sceny";
export const NO_RESOLUTION = "nie ma sceny z rozwiązaniem";
export const RESOLVED_WITHOUT_SCENE = "oznaczony jako rozwiązany, ale żadna scena nie ma roli „rozwiązanie”";
export const lastInFirstHalf = (sceneNumber: number): string =>
  `ostatni raz pojawia się w pierwszej połowie książki (scena #${sceneNumber})`;

const RESOLUTION_ROLE = "rozwiązanie";
const RESOLVED = "rozwiązany";
const ABANDONED = "porzucony";

export interface ThreadProblems {
  card: Card;
  name: string;
  /** Its `typ`, or "wątek". */
  typeText: string;
  /** "otwarty · 2 sceny": its status (or "otwarty") and the number of its scenes in the book. */
  statusLine: string;
  /** Its `pytanie`, or null when blank. */
  question: string | null;
  problems: string[];
}

export interface ThreadsCheck {
  /** Whether the book has any thread outside the trash. */
  anyThreads: boolean;
  /** Threads with at least one problem, by order key. */
  listed: ThreadProblems[];
}

const byOrderKey = (a: Card, b: Card) =>
  a.sortKey !== b.sortKey ? (a.sortKey < b.sortKey ? -1 : 1) : a.id < b.id ? -1 : a.id > b.id ? 1 : 0;

const blank = (text: string | undefined): boolean => text === undefined || text.trim() === "";

/** The problems of one thread, in the order they are shown; `links` are its links from scenes in the book. */
function problemsOf(status: string, links: readonly Link[], lastIndex: number, sceneCount: number): string[] {
  const closed = status === RESOLVED || status === ABANDONED;
  const resolved = links.some((l) => l.label === RESOLUTION_ROLE);
  const out: string[] = [];
  if (links.length === 0) out.push(NO_SCENES);
  if (!closed && !resolved) out.push(NO_RESOLUTION);
  if (status === RESOLVED && !resolved && links.length > 0) out.push(RESOLVED_WITHOUT_SCENE);
  if (links.length > 0 && lastIndex < sceneCount / 2 && !closed) out.push(lastInFirstHalf(lastIndex + 1));
  return out;
}

export function checkThreads(state: Pick<AppState, "nodes" | "entities" | "links">): ThreadsCheck {
  const threads = Object.values(state.entities)
    .filter((c) => c.kind === "watek" && c.deletedAt === null)
    .sort(byOrderKey);
  if (threads.length === 0) return { anyThreads: false, listed: [] };

  const scenes = scenesInOrder(state.nodes);
  const indexOf = new Map(scenes.map((s, i) => [s.id, i]));
  // Only links from scenes in the book count: a scene in the trash carries no thread.
  const linksOf = new Map<string, Link[]>();
  for (const link of Object.values(state.links)) {
    if (link.type !== "scena-watek" || !indexOf.has(link.fromId)) continue;
    const list = linksOf.get(link.toId);
    if (list) list.push(link);
    else linksOf.set(link.toId, [link]);
  }

  const listed: ThreadProblems[] = [];
  for (const card of threads) {
    const links = linksOf.get(card.id) ?? [];
    const lastIndex = links.reduce((last, l) => Math.max(last, indexOf.get(l.fromId)!), -1);
    const status = card.values.status ?? "";
    const problems = problemsOf(status, links, lastIndex, scenes.length);
    if (problems.length === 0) continue;
    const sceneCount = new Set(links.map((l) => l.fromId)).size;
    const typ = card.values.typ;
    const question = card.values.pytanie;
    listed.push({
      card,
      name: cardDisplayName(card),
      typeText: blank(typ) ? "wątek" : typ!,
      statusLine: `${blank(status) ? "otwarty" : status} · ${formatNumber(sceneCount)} ${pluralPl(sceneCount, "scena", "sceny", "scen")}`,
      question: blank(question) ? null : question!,
      problems,
    });
  }
  return { anyThreads: true, listed };
}

/** The line shown instead of a list: no threads at all, or none with a problem; null when some are listed. */
export function threadsEmptyText(check: ThreadsCheck): string | null {
  if (!check.anyThreads) return NO_THREADS;
  return check.listed.length === 0 ? ALL_THREADS_CLOSED : null;
}
