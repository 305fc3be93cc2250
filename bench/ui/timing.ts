// Small helpers for benchmark figures: the run's arguments and work folder,
// medians of repeated runs.
import { mkdirSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";

/**
 * Reads `WORK_DIR [ROUNDS]` (7 rounds by default), empties the work folder and
 * says how busy the machine is, since other work moves every figure.
 */
export function benchStart(name: string): { work: string; rounds: number } {
  const [work, roundsArg] = process.argv.slice(2);
  if (!work) {
    console.error(`usage: ${name} WORK_DIR [ROUNDS]`);
    process.exit(2);
  }
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
  return { work, rounds: Number(roundsArg ?? 7) };
}

export function median(values: readonly number[]): number {
  const v = [...values].sort((a, b) => a - b);
  const mid = Math.floor(v.length / 2);
  return v.length % 2 ? v[mid]! : (v[mid - 1]! + v[mid]!) / 2;
}

/** Milliseconds of each of `rounds` runs of `work`. */
export async function timeRuns(rounds: number, work: (round: number) => unknown | Promise<unknown>): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    await work(i);
    out.push(performance.now() - start);
  }
  return out;
}

/** "  what  12.3 ms  (target ≤ 20 ms: met)" */
export function line(what: string, ms: number, target?: { max?: number; min?: number; unit?: string; value?: number }): string {
  const shown = `  ${what.padEnd(58)} ${ms.toFixed(ms < 10 ? 2 : 1).padStart(8)} ms`;
  if (!target) return shown;
  return `${shown}  ${verdict(target.value ?? ms, target)}`;
}

export function verdict(value: number, target: { max?: number; min?: number; unit?: string }): string {
  const unit = target.unit ?? "ms";
  if (target.max !== undefined) return `(target ≤ ${target.max} ${unit}: ${value <= target.max ? "met" : "MISSED"})`;
  return `(target ≥ ${target.min} ${unit}: ${value >= target.min! ? "met" : "MISSED"})`;
}
