// What the threads mode shows, as pure functions over the state: the open
// mysteries and promises, the matrix of threads against chapters, and the
// scenes of one thread. Only scenes outside the trash count anywhere.
import { pluralPl } from "../doc/text_measures";
import type { Card, Link, RecordMap, TreeNode } from "../data/records";
import { displayTitle, scenesInOrder, type NodeMap } from "../data/tree_rules";
import { byOrderKey } from "./thread_colors";

export const THREAD_LINK = "scena-watek";
export const OPEN_TYPES: readonly string[] = ["tajemnica", "zapowiedź / obietnica"];
export const CLOSED_STATUSES: readonly string[] = ["rozwiązany", "porzucony"];
export const ROLES: readonly string[] = ["zapowiedź", "rozwinięcie", "zwrot", "rozwiązanie"];
const OPEN_STATUS = "otwarty";

/** Threads outside the trash, by order key. */
export function liveThreads(entities: RecordMap<Card>): Card[] {
  return Object.values(entities)
    .filter((c) => c.kind === "watek" && c.deletedAt === null)
    .sort(byOrderKey);
}

/** " · tajemnica, rozwiązany": the type (or "wątek") and the status unless it is empty or "otwarty". */
export function threadSuffix(thread: Card): string {
  const type = thread.values.typ?.trim() || "wątek";
  const status = thread.values.status?.trim() ?? "";
  return ` · ${type}${status !== "" && status !== OPEN_STATUS ? `, ${status}` : ""}`;
}

/** A matrix dot's diameter in pixels for r scenes: 9, 12, 15, then 18 for four and more. */
export function dotSize(r: number): number {
  return 6 + 3 * Math.min(r, 4);
}

/** "Rozdział 1: 4 sceny". */
export function cellTooltip(chapter: string, r: number): string {
  return `${chapter}: ${r} ${pluralPl(r, "scena", "sceny", "scen")}`;
}

export interface MatrixChapter {
  id: string;
  /** 1, 2, 3… among the matrix's chapters only. */
  number: number;
  title: string;
}

export interface MatrixCell {
  /** Index of the chapter among the matrix's columns. */
  column: number;
  count: number;
}

export interface MatrixRow {
  thread: Card;
  /** Cells with at least one scene, left to right. */
  cells: MatrixCell[];
}

export interface ThreadMatrix {
  chapters: MatrixChapter[];
  rows: MatrixRow[];
}

/**
 * Threads against chapters: a column for each chapter holding a scene outside
 * the trash, in the order reading order first meets them; a row for each
 * thread outside the trash; a cell counts the thread's links from the
 * chapter's scenes.
 */
export function threadMatrix(nodes: NodeMap, entities: RecordMap<Card>, links: RecordMap<Link>): ThreadMatrix {
  const chapters: MatrixChapter[] = [];
  const columnOf = new Map<string, number>();
  const sceneColumn = new Map<string, number>();
  for (const scene of scenesInOrder(nodes)) {
    const parent = scene.parentId === null ? undefined : nodes[scene.parentId];
    if (parent?.kind !== "chapter") continue;
    let column = columnOf.get(parent.id);
    if (column === undefined) {
      column = chapters.length;
      columnOf.set(parent.id, column);
      chapters.push({ id: parent.id, number: column + 1, title: displayTitle(parent, nodes) });
    }
    sceneColumn.set(scene.id, column);
  }
  const threads = liveThreads(entities);
  const counts = new Map<string, Map<number, number>>(threads.map((t) => [t.id, new Map()]));
  for (const link of Object.values(links)) {
    if (link.type !== THREAD_LINK) continue;
    const column = sceneColumn.get(link.fromId);
    const row = counts.get(link.toId);
    if (column === undefined || !row) continue;
    row.set(column, (row.get(column) ?? 0) + 1);
  }
  const rows = threads.map((thread) => ({
    thread,
    cells: [...counts.get(thread.id)!]
      .map(([column, count]) => ({ column, count }))
      .sort((a, b) => a.column - b.column),
  }));
  return { chapters, rows };
}

export interface ThreadScene {
  scene: TreeNode;
  link: Link;
}

/** The thread's scenes outside the trash, in reading order, each with its link. */
export function threadScenes(nodes: NodeMap, links: RecordMap<Link>, threadId: string): ThreadScene[] {
  const linkOf = new Map<string, Link>();
  for (const link of Object.values(links)) {
    if (link.type === THREAD_LINK && link.toId === threadId) linkOf.set(link.fromId, link);
  }
  if (linkOf.size === 0) return [];
  const out: ThreadScene[] = [];
  for (const scene of scenesInOrder(nodes)) {
    const link = linkOf.get(scene.id);
    if (link) out.push({ scene, link });
  }
  return out;
}

export interface OpenThread {
  thread: Card;
  /** The earliest of its scenes in reading order, if it has any. */
  firstScene: TreeNode | null;
}

/** Mysteries and promises still waiting for a payoff, by order key. */
export function openThreads(nodes: NodeMap, entities: RecordMap<Card>, links: RecordMap<Link>): OpenThread[] {
  const open = liveThreads(entities).filter(
    (t) => OPEN_TYPES.includes(t.values.typ ?? "") && !CLOSED_STATUSES.includes(t.values.status ?? ""),
  );
  if (open.length === 0) return [];
  const wanted = new Set(open.map((t) => t.id));
  const threadsOfScene = new Map<string, string[]>();
  for (const link of Object.values(links)) {
    if (link.type !== THREAD_LINK || !wanted.has(link.toId)) continue;
    const list = threadsOfScene.get(link.fromId);
    if (list) list.push(link.toId);
    else threadsOfScene.set(link.fromId, [link.toId]);
  }
  const first = new Map<string, TreeNode>();
  if (threadsOfScene.size > 0) {
    for (const scene of scenesInOrder(nodes)) {
      for (const id of threadsOfScene.get(scene.id) ?? []) if (!first.has(id)) first.set(id, scene);
    }
  }
  return open.map((thread) => ({ thread, firstScene: first.get(thread.id) ?? null }));
}
