import { describe, expect, it } from "vitest";
import type { AppState } from "./app_state";
import { averageWords, bookFigures, characterPresence, chartTop, dayTitle, goalPercent, shortDay, weekWords } from "./progress_stats";

describe("the chart's scale", () => {
  it.each([
    [0, 0, 10],
    [0, 7, 10],
    [0, 11, 20],
    [0, 200, 200],
    [0, 201, 250],
    [0, 251, 500],
    [0, 999, 1000],
    [0, 1000, 1000],
    [0, 1001, 2000],
    [0, 2400, 2500],
    [0, 4100, 5000],
    [500, 120, 500],
    [1500, 300, 2000],
    [0, 9000, 10_000],
    [0, -300, 10],
  ])("goal %i, largest day %i: top %i", (goal, largest, top) => {
    expect(chartTop(goal, largest)).toBe(top);
  });
});

describe("tiles and labels", () => {
  it.each([
    [250, 500, 50],
    [499, 1000, 50],
    [1200, 1000, 100],
    [-30, 500, 0],
  ])("%i words of a goal of %i are %i%%", (value, goal, p) => {
    expect(goalPercent(value, goal)).toBe(p);
  });

  it("sums the week from Monday on", () => {
    const log = ["2026-05-09", "2026-05-10", "2026-05-11", "2026-05-12", "2026-05-13"].map((day, i) => ({ day, words: (i + 1) * 10 }));
    // Wednesday 13 May: Monday is the 11th.
    expect(weekWords(log, new Date(2026, 4, 13, 9).getTime())).toBe(30 + 40 + 50);
    // Sunday 10 May belongs to the week that began on the 4th.
    expect(weekWords(log.slice(0, 2), new Date(2026, 4, 10, 9).getTime())).toBe(30);
  });

  it.each([
    ["2026-05-10", "10.5", "nd, 10.05.2026"],
    ["2026-05-11", "11.5", "pn, 11.05.2026"],
    ["2026-01-03", "3.1", "sb, 03.01.2026"],
    ["2026-04-01", "1.4", "śr, 01.04.2026"],
  ])("%s is labelled %s, hovered as %s", (day, label, title) => {
    expect(shortDay(day)).toBe(label);
    expect(dayTitle(day)).toBe(title);
  });
});

const scene = (id: string, sortKey: string, parentId: string | null = "ch", deletedAt: number | null = null) => ({
  id,
  kind: "scene",
  parentId,
  sortKey,
  title: id,
  summary: "",
  deletedAt,
});

describe("the book's figures", () => {
  it("averages 0 words without scenes", () => {
    const book = bookFigures({ nodes: {}, stats: {}, scenes: {} });
    expect([book.scenes, averageWords(book)]).toEqual([0, 0]);
  });

  it("counts live scenes by stage, a scene without a plan as an idea, and ranks characters by live scenes", () => {
    const state = {
      nodes: {
        ch: { id: "ch", kind: "chapter", parentId: null, sortKey: "a", title: "R", summary: "", deletedAt: null },
        s1: scene("s1", "a"),
        s2: scene("s2", "b"),
        s3: scene("s3", "c"),
        gone: scene("gone", "d", "ch", 5),
      },
      stats: { s1: { words: 100, chars: 600 }, s2: { words: 50, chars: 300 }, s3: { words: 1, chars: 5 }, gone: { words: 999, chars: 9 } },
      scenes: { s1: { status: "szkic" }, s2: { status: "gotowa" } },
      entities: {
        mira: { id: "mira", kind: "postac", name: "Mira", deletedAt: null },
        blank: { id: "blank", kind: "postac", name: "  ", deletedAt: null },
        old: { id: "old", kind: "postac", name: "Stary", deletedAt: 3 },
      },
      links: {
        l1: { id: "l1", fromId: "s1", toId: "mira", type: "scena-postac" },
        l2: { id: "l2", fromId: "s2", toId: "mira", type: "scena-postac" },
        l3: { id: "l3", fromId: "gone", toId: "blank", type: "scena-postac" },
        l4: { id: "l4", fromId: "s3", toId: "blank", type: "scena-postac" },
        l5: { id: "l5", fromId: "s1", toId: "old", type: "scena-postac" },
      },
    } as unknown as AppState;
    const book = bookFigures(state);
    expect([book.words, book.chars, book.scenes, averageWords(book)]).toEqual([151, 905, 3, 50]);
    expect(book.byStatus.map((s) => `${s.label}: ${s.count}`)).toEqual(["Pomysł: 1", "Zaplanowana: 0", "Szkic: 1", "Do poprawy: 0", "Gotowa: 1"]);
    expect(characterPresence(state)).toEqual([
      { id: "mira", name: "Mira", scenes: 2, words: 150 },
      { id: "blank", name: "Bez nazwy", scenes: 1, words: 1 },
    ]);
  });

  it("orders characters in as many scenes by the Polish alphabet and shows the first ten", () => {
    const names = ["Żaneta", "Zofia", "Marek", "Łucja", "Lena", "Ćma", "Cyryl", "Śnieżka", "Sara", "Ola", "Ósma", "Adam"];
    const state = {
      nodes: { ch: { id: "ch", kind: "chapter", parentId: null, sortKey: "a", title: "R", summary: "", deletedAt: null }, s1: scene("s1", "a") },
      stats: {},
      entities: Object.fromEntries(names.map((name) => [name, { id: name, kind: "postac", name, deletedAt: null }])),
      links: Object.fromEntries(names.map((name) => [name, { id: name, fromId: "s1", toId: name, type: "scena-postac" }])),
    } as unknown as AppState;
    expect(characterPresence(state).map((c) => c.name)).toEqual(["Adam", "Cyryl", "Ćma", "Lena", "Łucja", "Marek", "Ola", "Ósma", "Sara", "Śnieżka"]);
  });
});
