// What the character relation map shows, where its nodes were left, and the
// arithmetic of its view box.
import { cardDisplayName } from "../doc/card_names";
import { isPlainObject } from "./json_columns";
import { readLocal, writeLocal } from "./local_store";
import type { Card, Link, RecordMap } from "./records";
import type { Point, Positions } from "./relmap_layout";
import { RELATION } from "./links";

export interface RelmapNode {
  card: Card;
  name: string;
  width: number;
}

export interface RelmapGraph {
  nodes: RelmapNode[];
  edges: Link[];
}

export const NODE_HEIGHT = 30;

export function nodeWidth(name: string): number {
  return Math.max(70, 7.5 * name.length + 24);
}

/**
 * Nodes: every character not in the trash, and every other card linked to a
 * character by a relation whose ends are both out of the trash. Edges: those
 * relations that join two nodes. Nodes are ordered by id, so the start circle
 * does not change when a name does.
 */
export function relmapGraph(entities: RecordMap<Card>, links: RecordMap<Link>): RelmapGraph {
  const live = (id: string) => {
    const card = entities[id];
    return card && card.deletedAt === null ? card : undefined;
  };
  const relations = Object.values(links).filter((l) => l.type === RELATION && live(l.fromId) && live(l.toId));
  const shown = new Set(Object.values(entities).filter((c) => c.kind === "postac" && c.deletedAt === null).map((c) => c.id));
  for (const l of relations) {
    const from = entities[l.fromId]!;
    const to = entities[l.toId]!;
    if (from.kind === "postac") shown.add(to.id);
    if (to.kind === "postac") shown.add(from.id);
  }
  const nodes = [...shown]
    .sort()
    .map((id) => {
      const card = entities[id]!;
      const name = cardDisplayName(card);
      return { card, name, width: nodeWidth(name) };
    });
  const edges = relations
    .filter((l) => l.fromId !== l.toId && shown.has(l.fromId) && shown.has(l.toId))
    .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  return { nodes, edges };
}

/** A character's status worth showing: set and not "żyje". */
export function notableStatus(card: Card): string | null {
  const status = (card.values.status ?? "").trim();
  return card.kind === "postac" && status !== "" && status !== "żyje" ? status : null;
}

export const RELMAP_KEY_PREFIX = "kalamo.relmap.";

/** Remembered positions of a project; anything unreadable counts as none. */
export function readRelmapPositions(projectPath: string): Positions {
  const raw = readLocal(RELMAP_KEY_PREFIX + projectPath);
  if (!raw) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isPlainObject(parsed)) return {};
    const out: Positions = {};
    for (const [id, value] of Object.entries(parsed)) {
      if (isPlainObject(value) && Number.isFinite(value.x) && Number.isFinite(value.y)) {
        out[id] = { x: value.x as number, y: value.y as number };
      }
    }
    return out;
  } catch {
    return {};
  }
}

export function writeRelmapPositions(projectPath: string, positions: Positions): void {
  writeLocal(RELMAP_KEY_PREFIX + projectPath, JSON.stringify(positions));
}

export interface ViewBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The view that shows every node: their box widened by 120 and 80, at least 400 by 300. */
export function fitView(points: readonly Point[]): ViewBox {
  if (points.length === 0) return { x: -300, y: -200, w: 600, h: 400 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  minX -= 120;
  maxX += 120;
  minY -= 80;
  maxY += 80;
  const w = Math.max(400, maxX - minX);
  const h = Math.max(300, maxY - minY);
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  return { x: cx - w / 2, y: cy - h / 2, w, h };
}

export const ZOOM_STEP = 1.15;

/** The view zoomed by factor (above 1: closer) around a point of the map, which stays where it is on screen. */
export function zoomAround(view: ViewBox, at: Point, factor: number): ViewBox {
  const w = view.w / factor;
  const h = view.h / factor;
  return { x: at.x - (at.x - view.x) / factor, y: at.y - (at.y - view.y) / factor, w, h };
}
