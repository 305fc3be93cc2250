// The figures of "Postępy i cele" that come from the state: the chart's
// scale, the week's words, goal meters, scenes by stage and the characters
// that appear most.
import { cardDisplayName } from "../doc/card_names";
import type { AppState } from "./app_state";
import type { DayWords } from "./goals";
import { SCENE_STATUSES, shownStatus } from "./scene_status";
import { scenesInOrder } from "./tree_rules";

/**
 * The top of the chart's scale: the smallest of 1, 2, 2.5, 5 or 10 times the
 * power of ten not above m that is at least m, with m at least 10.
 */
export function chartTop(dailyGoal: number, largestDay: number): number {
  const m = Math.max(dailyGoal, largestDay, 10);
  const power = 10 ** Math.floor(Math.log10(m));
  for (const step of [1, 2, 2.5, 5, 10]) if (step * power >= m) return step * power;
  return 10 * power;
}

/** The words of the log's days from this week's Monday on. */
export function weekWords(log: readonly DayWords[], time: number): number {
  const d = new Date(time);
  const sinceMonday = (d.getDay() + 6) % 7;
  const monday = new Date(d.getFullYear(), d.getMonth(), d.getDate() - sinceMonday, 12);
  const from = dayText(monday);
  return log.filter((e) => e.day >= from).reduce((sum, e) => sum + e.words, 0);
}

function dayText(d: Date): string {
  return `${String(d.getFullYear()).padStart(4, "0")}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** How far a value has come to its goal, in whole percent, 0 to 100. */
export function goalPercent(value: number, goal: number): number {
  return Math.min(100, Math.round((Math.max(0, value) / goal) * 100));
}

const WEEKDAYS = ["nd", "pn", "wt", "śr", "cz", "pt", "sb"];

/** "12.5" (no leading zeros) for a YYYY-MM-DD day. */
export function shortDay(day: string): string {
  const [, month, date] = day.split("-");
  return `${Number(date)}.${Number(month)}`;
}

/** "pn, 12.05.2026" for a YYYY-MM-DD day; Sunday is the week's first abbreviation. */
export function dayTitle(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  const date = new Date(y!, m! - 1, d!, 12);
  return `${WEEKDAYS[date.getDay()]}, ${String(d).padStart(2, "0")}.${String(m).padStart(2, "0")}.${y}`;
}

export interface BookFigures {
  words: number;
  chars: number;
  scenes: number;
  byStatus: Array<{ id: string; label: string; count: number }>;
}

/** Words, characters and scenes by stage over the live scenes. */
export function bookFigures(state: Pick<AppState, "nodes" | "stats" | "scenes">): BookFigures {
  const order = scenesInOrder(state.nodes);
  let words = 0;
  let chars = 0;
  const counts = new Map<string, number>();
  for (const scene of order) {
    words += state.stats[scene.id]?.words ?? 0;
    chars += state.stats[scene.id]?.chars ?? 0;
    const status = shownStatus(state.scenes[scene.id]);
    counts.set(status, (counts.get(status) ?? 0) + 1);
  }
  return {
    words,
    chars,
    scenes: order.length,
    byStatus: SCENE_STATUSES.map((s) => ({ id: s.id, label: s.label, count: counts.get(s.id) ?? 0 })),
  };
}

/** The average words of a scene; 0 without scenes. */
export function averageWords(book: BookFigures): number {
  return book.scenes === 0 ? 0 : Math.round(book.words / book.scenes);
}

export interface CharacterPresence {
  id: string;
  name: string;
  scenes: number;
  words: number;
}

const CHARACTERS_SHOWN = 10;

// One collator for every sort: localeCompare with a locale makes one per call.
const collator = new Intl.Collator("pl");

/** Up to ten live characters by the number of live scenes linked to them, most first. */
export function characterPresence(state: Pick<AppState, "nodes" | "stats" | "entities" | "links">): CharacterPresence[] {
  const liveScenes = new Set(scenesInOrder(state.nodes).map((n) => n.id));
  const scenesOf = new Map<string, Set<string>>();
  for (const link of Object.values(state.links)) {
    if (link.type !== "scena-postac" || !liveScenes.has(link.fromId)) continue;
    const card = state.entities[link.toId];
    if (!card || card.kind !== "postac" || card.deletedAt !== null) continue;
    if (!scenesOf.has(card.id)) scenesOf.set(card.id, new Set());
    scenesOf.get(card.id)!.add(link.fromId);
  }
  return [...scenesOf.entries()]
    .map(([id, scenes]) => ({
      id,
      name: cardDisplayName(state.entities[id]),
      scenes: scenes.size,
      words: [...scenes].reduce((sum, s) => sum + (state.stats[s]?.words ?? 0), 0),
    }))
    .sort((a, b) => b.scenes - a.scenes || collator.compare(a.name, b.name))
    .slice(0, CHARACTERS_SHOWN);
}
