// The app's processes as the benchmarks measure them: its web processes and
// their resident memory, read from /proc.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";

/** The app's web processes: its descendants named WebKitWebProcess. */
export function webProcesses(pid) {
  const out = execFileSync("ps", ["-e", "-o", "pid=,ppid=,comm="]).toString().trim().split("\n").map((l) => l.trim().split(/\s+/));
  const kids = new Map();
  for (const [p, pp, comm] of out) kids.set(pp, [...(kids.get(pp) ?? []), { p, comm }]);
  const found = [];
  const walk = (p) => {
    for (const k of kids.get(String(p)) ?? []) {
      if (k.comm.startsWith("WebKitWebProces")) found.push(Number(k.p));
      walk(k.p);
    }
  };
  walk(pid);
  return found;
}

/** The largest value of a /proc status field (VmRSS, VmHWM) over the processes, in KB. */
export const statusKb = (pids, field) =>
  Math.max(...pids.map((p) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0)));

/** Starts the processes' peak resident memory (VmHWM) afresh. */
export const resetPeak = (pids) => pids.forEach((p) => writeFileSync(`/proc/${p}/clear_refs`, "5"));

/** The processes' largest peak resident memory since the last reset, in KB. */
export const peakKb = (pids) => statusKb(pids, "VmHWM");
