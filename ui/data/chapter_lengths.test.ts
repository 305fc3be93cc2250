import { describe, expect, it } from "vitest";
import { getState } from "./app_state";
import { chapterLengths } from "./chapter_lengths";
import { saveSceneText } from "./scene_text";
import { createNovel, loadNovel } from "./session";
import { createNode, updateNode } from "./tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { node, storyState } from "../test/story_fixture";
import { useTestHost } from "../test/harness";

const words = (stats: Record<string, number>) =>
  Object.fromEntries(Object.entries(stats).map(([id, w]) => [id, { words: w, chars: w * 6 }]));

const summary = (result: ReturnType<typeof chapterLengths>) => ({
  bars: result.chapters.map((c) => [c.title, c.words, c.share, c.barTitle]),
  average: result.averageText,
});

describe("chapter lengths", () => {
  it.each<[string, Parameters<typeof storyState>[0], ReturnType<typeof summary>]>([
    [
      "two chapters, words summed over their scenes, average rounded",
      {
        nodes: [
          node("K", "chapter", null, "a0"),
          node("L", "chapter", null, "a1"),
          node("k1", "scene", "K", "a0"),
          node("k2", "scene", "K", "a1"),
          node("l1", "scene", "L", "a0"),
        ],
        stats: words({ k1: 800, k2: 401, l1: 300 }),
      },
      { bars: [["K", 1201, 1, "K: 1201 słów"], ["L", 300, 300 / 1201, "L: 300 słów"]], average: "średnio 751 słów" },
    ],
    [
      "chapters as reading order meets them, across acts; a chapter without scenes has no bar",
      {
        nodes: [
          node("A1", "act", null, "a0"),
          node("A2", "act", null, "a1"),
          node("X", "chapter", "A2", "a0"),
          node("Y", "chapter", "A1", "a1"),
          node("Pusty", "chapter", "A1", "a0"),
          node("x1", "scene", "X", "a0"),
          node("y1", "scene", "Y", "a0"),
        ],
        stats: words({ x1: 12345, y1: 5 }),
      },
      { bars: [["Y", 5, 5 / 12345, "Y: 5 słów"], ["X", 12345, 1, "X: 12\u00a0345 słów"]], average: "średnio 6175 słów" },
    ],
    [
      "trashed scenes and chapters do not count; a scene without stored counts has none",
      {
        nodes: [
          node("K", "chapter", null, "a0"),
          node("T", "chapter", null, "a1", { deletedAt: 1 }),
          node("k1", "scene", "K", "a0"),
          node("k2", "scene", "K", "a1", { deletedAt: 1 }),
          node("k3", "scene", "K", "a2"),
          node("t1", "scene", "T", "a0"),
        ],
        stats: words({ k1: 10, k2: 1000, t1: 1000 }),
      },
      { bars: [["K", 10, 1, "K: 10 słów"]], average: "średnio 10 słów" },
    ],
    [
      "only empty chapters: full bars of nothing rather than a division by zero",
      {
        nodes: [node("C", "chapter", null, "a0", { title: " " }), node("s", "scene", "C", "a0")],
      },
      { bars: [["Rozdział 1", 0, 0, "Rozdział 1: 0 słów"]], average: "średnio 0 słów" },
    ],
  ])("%s", (_, parts, expected) => {
    expect(summary(chapterLengths(storyState(parts)))).toEqual(expected);
  });

  it("has no chapters when the book has no scene", () => {
    const result = chapterLengths(storyState({ nodes: [node("K", "chapter", null, "a0")] }));
    expect(result.chapters).toEqual([]);
    expect(result.average).toBe(0);
  });
});

describe("chapter lengths of a novel read from its file", () => {
  useTestHost();

  async function writeWords(sceneId: string, n: number): Promise<void> {
    const text = Array.from({ length: n }, () => "słowo").join(" ");
    await saveSceneText(sceneId, doc(p(t(text))), text, countText(text));
  }

  it("gives K 1200 words and L 300 an average of 750 and a bar titled „K: 1200 słów”", async () => {
    await createNovel("Struktura");
    const first = getState().selectedId!;
    const k = getState().nodes[first]!.parentId!;
    await updateNode(k, { title: "K" });
    const second = await createNode("scene", k, first);
    const l = await createNode("chapter", null, k);
    await updateNode(l, { title: "L" });
    const third = await createNode("scene", l);
    await writeWords(first, 700);
    await writeWords(second, 500);
    await writeWords(third, 300);
    await loadNovel(getState().project!.path);

    const result = chapterLengths(getState());
    expect(result.averageText).toBe("średnio 750 słów");
    expect(result.chapters.map((c) => [c.barTitle, c.share])).toEqual([
      ["K: 1200 słów", 1],
      ["L: 300 słów", 0.25],
    ]);
  });
});
