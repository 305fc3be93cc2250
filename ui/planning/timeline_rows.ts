// What the timeline shows: the scenes in story-world order with their
// flashback mark, the column cards (characters or threads) and each row's
// dots. Pure: the view memoises it on the state it reads.
import { chronoPositions } from "../data/canon";
import { readLocal, writeLocal } from "../data/local_store";
import type { Card, Link, RecordMap, ScenePlan } from "../data/records";
import { displayTitle, scenesInOrder, type NodeMap } from "../data/tree_rules";
import { cardDisplayName } from "../doc/card_names";
import { byOrderKey } from "./thread_colors";
import type { ChronoRow } from "./timeline_drop";

export type TimelineColumns = "postacie" | "watki";

export const TIMELINE_COLS_KEY = "kalamo.timelineCols";

export function rememberedColumns(): TimelineColumns {
  return readLocal(TIMELINE_COLS_KEY) === "watki" ? "watki" : "postacie";
}

export function rememberColumns(columns: TimelineColumns): void {
  writeLocal(TIMELINE_COLS_KEY, columns);
}

export interface TimelineRow extends ChronoRow {
  title: string;
  flashback: boolean;
  /** The chapter's title, the tooltip of the book number. */
  chapter: string;
  timeLabel: string;
}

/**
 * The non-trashed scenes sorted by chronological position, ties by reading
 * order. A scene is a flashback when a scene before it in the book has a
 * larger position.
 */
export function timelineRows(nodes: NodeMap, scenes: RecordMap<ScenePlan>): TimelineRow[] {
  const order = scenesInOrder(nodes);
  const positions = chronoPositions(nodes, scenes, order);
  const chapterTitles = new Map<string, string>();
  const chapterOf = (parentId: string | null): string => {
    const parent = parentId === null ? undefined : nodes[parentId];
    if (!parent || parent.kind !== "chapter") return "";
    let title = chapterTitles.get(parent.id);
    if (title === undefined) {
      title = displayTitle(parent, nodes);
      chapterTitles.set(parent.id, title);
    }
    return title;
  };
  let latest = -Infinity;
  const rows = order.map((node, i): TimelineRow => {
    const position = positions.get(node.id)!;
    const flashback = position < latest;
    if (position > latest) latest = position;
    return {
      id: node.id,
      position,
      book: i + 1,
      title: displayTitle(node, nodes),
      flashback,
      chapter: chapterOf(node.parentId),
      timeLabel: scenes[node.id]?.timeLabel ?? "",
    };
  });
  return rows.sort((a, b) => a.position - b.position || a.book - b.book);
}

export interface TimelineColumn {
  id: string;
  name: string;
}

export interface TimelineDot {
  /** Index of the column. */
  column: number;
  /** The card's name, and the scene's places after " — " when it has any. */
  label: string;
}

export interface SceneCells {
  places: string;
  dots: TimelineDot[];
}

export interface TimelineCells {
  columns: TimelineColumn[];
  /** Places and dots by scene id; a scene with neither is left out. */
  cells: Map<string, SceneCells>;
}

const collator = new Intl.Collator("pl");

const COLUMN_LINK: Readonly<Record<TimelineColumns, { type: string; kind: string }>> = {
  postacie: { type: "scena-postac", kind: "postac" },
  watki: { type: "scena-watek", kind: "watek" },
};

/**
 * The column cards (not in the trash, linked from at least one scene of the
 * book: characters by name in Polish order, threads by order key) and every
 * row's places and dots.
 */
export function timelineCells(
  nodes: NodeMap,
  entities: RecordMap<Card>,
  links: RecordMap<Link>,
  kind: TimelineColumns,
): TimelineCells {
  const { type, kind: cardKind } = COLUMN_LINK[kind];
  const live = new Set(scenesInOrder(nodes).map((n) => n.id));
  const linked = new Map<string, string[]>();
  const places = new Map<string, string[]>();
  const add = (map: Map<string, string[]>, sceneId: string, cardId: string) => {
    const list = map.get(sceneId);
    if (list) list.push(cardId);
    else map.set(sceneId, [cardId]);
  };
  const cardOf = (id: string, wanted: string): Card | undefined => {
    const card = Object.hasOwn(entities, id) ? entities[id] : undefined;
    return card && card.kind === wanted && card.deletedAt === null ? card : undefined;
  };
  const used = new Map<string, Card>();
  for (const link of Object.values(links)) {
    if (!live.has(link.fromId)) continue;
    if (link.type === type) {
      const card = cardOf(link.toId, cardKind);
      if (!card) continue;
      used.set(card.id, card);
      add(linked, link.fromId, card.id);
    } else if (link.type === "scena-miejsce" && entities[link.toId]?.deletedAt === null) {
      add(places, link.fromId, link.toId);
    }
  }
  const sorted = [...used.values()];
  if (kind === "postacie") {
    const names = new Map(sorted.map((c) => [c.id, cardDisplayName(c)]));
    sorted.sort((a, b) => collator.compare(names.get(a.id)!, names.get(b.id)!) || (a.id < b.id ? -1 : 1));
  } else {
    sorted.sort(byOrderKey);
  }
  const columns = sorted.map((c) => ({ id: c.id, name: cardDisplayName(c) }));
  const index = new Map(columns.map((c, i) => [c.id, i]));
  const cells = new Map<string, SceneCells>();
  for (const sceneId of new Set([...linked.keys(), ...places.keys()])) {
    const placeText = (places.get(sceneId) ?? [])
      .map((id) => cardDisplayName(entities[id]))
      .join(", ");
    const dots = [...new Set(linked.get(sceneId) ?? [])]
      .map((id) => index.get(id)!)
      .sort((a, b) => a - b)
      .map((column) => ({ column, label: placeText ? `${columns[column]!.name} — ${placeText}` : columns[column]!.name }));
    cells.set(sceneId, { places: placeText, dots });
  }
  return { columns, cells };
}

/** The words under the table when there is no column card. */
export const NO_COLUMNS: Readonly<Record<TimelineColumns, string>> = {
  postacie: "Kolumny postaci pojawią się, gdy dodasz postacie do scen (panel sceny → „Postacie w scenie”).",
  watki: "Kolumny wątków pojawią się, gdy połączysz sceny z wątkami.",
};

/** Where a scene now stands in story time, for the live region after a keyboard move. */
export function standingText(title: string, index: number, count: number): string {
  return `„${title}”: ${index + 1}. z ${count} w czasie świata`;
}
