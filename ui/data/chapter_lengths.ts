// Chapter lengths of the structure overview: each chapter's words in reading
// order, its share of the longest, and the average. Pure over the state.
import { formatNumber } from "../doc/text_measures";
import type { AppState } from "./app_state";
import type { TreeNode } from "./records";
import { displayTitle, scenesInOrder } from "./tree_rules";

export const CHAPTER_LENGTHS_HEADING = "Długość rozdziałów";
export const NO_CHAPTERS = "Brak rozdziałów.";

export interface ChapterLength {
  id: string;
  title: string;
  words: number;
  /** Bar width as a part of the longest chapter's, 0 to 1. */
  share: number;
  /** "K: 1200 słów". */
  barTitle: string;
}

export interface ChapterLengths {
  chapters: ChapterLength[];
  /** Mean words per chapter, rounded; 0 when there are none. */
  average: number;
  /** "średnio 750 słów". */
  averageText: string;
}

export function lengthText(words: number): string {
  return `${formatNumber(words)} słów`;
}

export function chapterLengths(state: Pick<AppState, "nodes" | "stats">): ChapterLengths {
  // Chapters as reading order first meets their scenes, so a chapter with no
  // scene in the book has no bar.
  const words = new Map<string, number>();
  const chapters: TreeNode[] = [];
  for (const scene of scenesInOrder(state.nodes)) {
    const parentId = scene.parentId;
    const parent = parentId === null ? undefined : state.nodes[parentId];
    if (!parent) continue;
    if (!words.has(parent.id)) {
      words.set(parent.id, 0);
      chapters.push(parent);
    }
    words.set(parent.id, words.get(parent.id)! + (state.stats[scene.id]?.words ?? 0));
  }

  const longest = Math.max(1, ...words.values());
  const total = [...words.values()].reduce((sum, n) => sum + n, 0);
  const average = chapters.length === 0 ? 0 : Math.round(total / chapters.length);
  return {
    chapters: chapters.map((ch) => {
      const title = displayTitle(ch, state.nodes);
      const n = words.get(ch.id)!;
      return { id: ch.id, title, words: n, share: n / longest, barTitle: `${title}: ${lengthText(n)}` };
    }),
    average,
    averageText: `średnio ${lengthText(average)}`,
  };
}
