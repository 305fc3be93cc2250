import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import { dailyLog, setGoal, writingStreak } from "./goals";
import { loadGoals } from "./load_project";
import { createNovel } from "./session";
import { rollTodayWords, untilMidnight } from "./today_words";
import { useTestHost } from "../test/harness";

useTestHost();

const NOON = new Date(2026, 4, 14, 12, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOON);
});
afterEach(() => vi.useRealTimers());

async function withLog(days: Record<string, number>): Promise<void> {
  await createNovel("Dziennik");
  await host.exec(Object.entries(days).map(([day, words]) => ({ sql: "INSERT INTO writing_log (day, words) VALUES (?, ?)", params: [day, words] })));
}

describe("goals", () => {
  it("stores a goal as decimal text in meta and shows it; the next load reads it back", async () => {
    await createNovel("Cele");
    await setGoal("daily", 500);
    await setGoal("total", 80_000);
    expect(await host.query("SELECT key, value FROM meta WHERE key LIKE 'goal_%' ORDER BY key")).toEqual([
      { key: "goal_daily", value: "500" },
      { key: "goal_total", value: "80000" },
    ]);
    expect(getState().goals).toEqual({ daily: 500, weekly: 0, total: 80_000 });
    await setGoal("daily", 0);
    expect((await loadGoals()).goals).toEqual({ daily: 0, weekly: 0, total: 80_000 });
  });
});

describe("the day log", () => {
  it("gives every day of the span oldest first, 0 where nothing was written, negative days as they are", async () => {
    await withLog({ "2026-05-01": 900, "2026-05-10": 120, "2026-05-12": -40, "2026-05-14": 15 });
    expect(await dailyLog(5)).toEqual([
      { day: "2026-05-10", words: 120 },
      { day: "2026-05-11", words: 0 },
      { day: "2026-05-12", words: -40 },
      { day: "2026-05-13", words: 0 },
      { day: "2026-05-14", words: 15 },
    ]);
  });

  it.each([
    ["three days before today, nothing yet today", { "2026-05-11": 10, "2026-05-12": 20, "2026-05-13": 30 }, 3],
    ["the same run with today's words", { "2026-05-11": 10, "2026-05-12": 20, "2026-05-13": 30, "2026-05-14": 5 }, 4],
    ["a day with more deleted than written breaks the run", { "2026-05-11": 10, "2026-05-12": -20, "2026-05-13": 30 }, 1],
    ["a day without a row breaks it", { "2026-05-10": 10, "2026-05-11": 10, "2026-05-13": 30 }, 1],
    ["nothing yesterday or today", { "2026-05-11": 10, "2026-05-12": 20 }, 0],
    ["today only", { "2026-05-14": 1 }, 1],
  ])("counts the writing streak: %s", async (_, days, streak) => {
    await withLog(days);
    expect(await writingStreak()).toBe(streak);
  });
});

describe("today's words at midnight", () => {
  it("drops to 0 on a new day without a save, and not before", async () => {
    await createNovel("Północ");
    setState({ todayWords: 250 });
    const late = new Date(2026, 4, 14, 23, 59, 30).getTime();
    rollTodayWords(late);
    expect(getState().todayWords).toBe(250);
    expect(untilMidnight(late)).toBe(30_000);
    rollTodayWords(late + 31_000);
    expect(getState().todayWords).toBe(0);
  });
});
