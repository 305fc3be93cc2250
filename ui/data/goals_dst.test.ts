// Days around the clock changes: the zone is set before anything reads a date.
process.env.TZ = "Europe/Warsaw";

import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { createNovel } from "./session";
import { dailyLog, dayBefore, writingStreak } from "./goals";
import { useTestHost } from "../test/harness";

useTestHost();

const local = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m - 1, d, h, min).getTime();

describe("days across a clock change (Europe/Warsaw)", () => {
  it("runs in the zone it means to test", () => {
    expect(new Date(local(2026, 3, 30, 0, 30)).getTimezoneOffset()).toBe(-120);
    expect(new Date(local(2026, 3, 28, 23, 30)).getTimezoneOffset()).toBe(-60);
  });

  it.each([
    ["just after midnight after the spring change", local(2026, 3, 30, 0, 30), ["2026-03-28", "2026-03-29", "2026-03-30"]],
    ["late on the spring change's day", local(2026, 3, 29, 23, 59), ["2026-03-27", "2026-03-28", "2026-03-29"]],
    ["late on the autumn change's day", local(2026, 10, 25, 23, 30), ["2026-10-23", "2026-10-24", "2026-10-25"]],
    ["just after midnight after the autumn change", local(2026, 10, 26, 0, 10), ["2026-10-24", "2026-10-25", "2026-10-26"]],
  ])("lists each calendar day once, %s", async (_, time, days) => {
    expect([2, 1, 0].map((back) => dayBefore(time, back))).toEqual(days);
    await createNovel("Zmiana czasu");
    await host.exec([{ sql: "INSERT INTO writing_log (day, words) VALUES (?, 7)", params: [days[1]!] }]);
    expect(await dailyLog(3, time)).toEqual([
      { day: days[0], words: 0 },
      { day: days[1], words: 7 },
      { day: days[2], words: 0 },
    ]);
  });

  it("counts a streak through the spring change", async () => {
    await createNovel("Seria");
    await host.exec(
      ["2026-03-27", "2026-03-28", "2026-03-29", "2026-03-30"].map((day) => ({ sql: "INSERT INTO writing_log (day, words) VALUES (?, 100)", params: [day] })),
    );
    expect(await writingStreak(local(2026, 3, 30, 0, 30))).toBe(4);
  });
});
