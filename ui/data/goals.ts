// Word goals and the day log: the goals kept in the project's meta table, the
// net words of each calendar day, and the run of days with writing.
import { host } from "../host/api";
import { localDay } from "../doc/text_measures";
import { setState } from "./app_state";
import { now } from "./ids";
import type { Goals } from "./records";

export type GoalKind = keyof Goals;

const GOAL_KEYS: Readonly<Record<GoalKind, string>> = { daily: "goal_daily", weekly: "goal_weekly", total: "goal_total" };

/** Writes one goal (0 for none) and shows it. */
export async function setGoal(which: GoalKind, value: number): Promise<void> {
  await host.exec([{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", params: [GOAL_KEYS[which], String(value)] }]);
  setState((s) => ({ goals: { ...s.goals, [which]: value } }));
}

/**
 * The local day `back` calendar days before the day of `time`. Days are
 * counted on the calendar, not in 24-hour steps, so a clock change never
 * skips or repeats one.
 */
export function dayBefore(time: number, back: number): string {
  const d = new Date(time);
  return localDay(new Date(d.getFullYear(), d.getMonth(), d.getDate() - back, 12).getTime());
}

export interface DayWords {
  day: string;
  words: number;
}

/** The last `days` days, oldest first, each with its net words (0 without a row). */
export async function dailyLog(days: number, time: number = now()): Promise<DayWords[]> {
  const list = Array.from({ length: days }, (_, i) => dayBefore(time, days - 1 - i));
  if (list.length === 0) return [];
  const rows = await host.query("SELECT day, words FROM writing_log WHERE day >= ?", [list[0]!]);
  const byDay = new Map(rows.map((r) => [String(r.day), Number(r.words) || 0]));
  return list.map((day) => ({ day, words: byDay.get(day) ?? 0 }));
}

const STREAK_DAYS_READ = 400;

/**
 * Consecutive days with positive words up to today, or up to yesterday while
 * nothing has been written today yet.
 */
export async function writingStreak(time: number = now()): Promise<number> {
  const rows = await host.query("SELECT day FROM writing_log WHERE words > 0 ORDER BY day DESC LIMIT ?", [STREAK_DAYS_READ]);
  const written = new Set(rows.map((r) => String(r.day)));
  let back = written.has(dayBefore(time, 0)) ? 0 : 1;
  let streak = 0;
  while (written.has(dayBefore(time, back))) {
    streak++;
    back++;
  }
  return streak;
}
