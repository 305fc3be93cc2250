// How sessions and word changes read in the welcome-back summary.
import { formatNumber, pluralPl } from "../doc/text_measures";

const two = (n: number) => String(n).padStart(2, "0");

function calendarDaysBetween(earlier: number, later: number): number {
  const a = new Date(earlier);
  const b = new Date(later);
  // Noon to noon, so a clock change between them does not shift the count.
  const noonA = new Date(a.getFullYear(), a.getMonth(), a.getDate(), 12).getTime();
  const noonB = new Date(b.getFullYear(), b.getMonth(), b.getDate(), 12).getTime();
  return Math.round((noonB - noonA) / 86_400_000);
}

/** "dziś, 14:05", "wczoraj, 23:10", "5 dni temu (12.05)". */
export function sessionEnd(end: number, now: number): string {
  const d = new Date(end);
  const days = calendarDaysBetween(end, now);
  const clock = `${two(d.getHours())}:${two(d.getMinutes())}`;
  if (days <= 0) return `dziś, ${clock}`;
  if (days === 1) return `wczoraj, ${clock}`;
  return `${days} ${pluralPl(days, "dzień", "dni", "dni")} temu (${two(d.getDate())}.${two(d.getMonth() + 1)})`;
}

/** "7 min", "1 h", "2 h 5 min": minutes rounded, at least one. */
export function sessionLength(start: number, end: number): string {
  const minutes = Math.max(1, Math.round((end - start) / 60_000));
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h} h` : `${h} h ${m} min`;
}

/** "+120 słów", "−3 słowa": the minus sign, not a hyphen. */
export function wordChange(delta: number): string {
  const n = Math.abs(delta);
  return `${delta < 0 ? "−" : "+"}${formatNumber(n)} ${pluralPl(n, "słowo", "słowa", "słów")}`;
}

/** "1 scena", "3 sceny", "5 scen". */
export function scenesCount(n: number): string {
  return `${n} ${pluralPl(n, "scena", "sceny", "scen")}`;
}
