// The reference novels benchmarks and tests work on.

export interface NovelSize {
  /** Scenes outside the trash (a few more lie in it). */
  scenes: number;
  /** Words of those scenes' texts together, as the program counts them. */
  words: number;
  /** Cards outside the trash (a few more notes lie in it). */
  cards: number;
  links: number;
  revisionsPerScene: number;
  acts: number;
  scenesPerChapter: number;
  seed: number;
}

export const NOVEL_SIZES = {
  typical: { scenes: 130, words: 100_000, cards: 60, links: 400, revisionsPerScene: 3, acts: 3, scenesPerChapter: 5, seed: 1 },
  big: { scenes: 600, words: 300_000, cards: 400, links: 2_000, revisionsPerScene: 10, acts: 4, scenesPerChapter: 8, seed: 2 },
  series: {
    scenes: 2_400,
    words: 1_200_000,
    cards: 1_500,
    links: 8_000,
    revisionsPerScene: 10,
    acts: 9,
    scenesPerChapter: 8,
    seed: 3,
  },
} as const satisfies Record<string, NovelSize>;

export type NovelSizeName = keyof typeof NOVEL_SIZES;

export function isNovelSizeName(name: string): name is NovelSizeName {
  return Object.hasOwn(NOVEL_SIZES, name);
}
