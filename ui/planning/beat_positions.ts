// Where scenes fall in the book, as fractions from 0 to 1, and how a beat's
// scenes compare with where the beat usually falls. Pure: the structure view
// computes the positions once per change and every beat reads the same map.
import type { RecordMap, TextStats } from "../data/records";

/** Below this share of scenes with words, word counts say little about the book's shape. */
const WORDS_SHARE = 0.8;

/**
 * Positions of the scenes given in reading order: by words when there are
 * any and at least 80% of the scenes hold some (a scene sits at the middle of
 * its own words), else by number, i / (n − 1), with a lone scene at 0.
 */
export function scenePositions(sceneIds: readonly string[], stats: RecordMap<TextStats>): Map<string, number> {
  const n = sceneIds.length;
  const words = sceneIds.map((id) => Math.max(0, stats[id]?.words ?? 0));
  const total = words.reduce((sum, w) => sum + w, 0);
  const withWords = words.filter((w) => w > 0).length;
  const positions = new Map<string, number>();
  if (total > 0 && withWords >= WORDS_SHARE * n) {
    let before = 0;
    sceneIds.forEach((id, i) => {
      positions.set(id, (before + words[i]! / 2) / total);
      before += words[i]!;
    });
  } else {
    sceneIds.forEach((id, i) => positions.set(id, n === 1 ? 0 : i / (n - 1)));
  }
  return positions;
}

/** The mean position of the scenes, or null for none. */
export function meanPosition(positions: readonly number[]): number | null {
  if (positions.length === 0) return null;
  return positions.reduce((sum, p) => sum + p, 0) / positions.length;
}

export function percent(position: number): string {
  return `${Math.round(position * 100)}%`;
}

const FAR = 0.15;
// Differences of fractions carry float noise: 0.40 − 0.25 is 0.15000000000000002.
const TOLERANCE = 1e-9;

/** Whether the scenes' mean lies far from where the beat usually falls. */
export function farFromUsual(mean: number, usual: number): boolean {
  return Math.abs(mean - usual) > FAR + TOLERANCE;
}
