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

/** The app's process and all its descendants, with their command names. */
export function appTree(pid) {
  const out = execFileSync("ps", ["-e", "-o", "pid=,ppid=,comm="]).toString().trim().split("\n").map((l) => l.trim().split(/\s+/));
  const kids = new Map();
  for (const [p, pp, comm] of out) kids.set(pp, [...(kids.get(pp) ?? []), { pid: Number(p), comm }]);
  const own = out.find(([p]) => Number(p) === pid);
  const found = [{ pid, comm: own ? own[2] : "host" }];
  const walk = (p) => {
    for (const k of kids.get(String(p)) ?? []) {
      found.push(k);
      walk(k.pid);
    }
  };
  walk(pid);
  return found;
}

/** A process's resident (Rss) and proportional (Pss: shared pages split among their sharers) memory, in KB. */
export function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
  return { rss: kb("Rss"), pss: kb("Pss") };
}

/**
 * The memory of the app (host, web and network processes and any other
 * helper it started): each process's resident and proportional memory and
 * their sums, in KB. The proportional sum counts pages shared among the
 * processes once.
 */
export function appMemory(pid) {
  const processes = appTree(pid).map(({ pid: p, comm }, i) => {
    const name = i === 0 ? "host" : comm.startsWith("WebKitWebProces") ? "web" : comm.startsWith("WebKitNetworkPr") ? "network" : comm;
    try {
      return { pid: p, name, ...rollup(p) };
    } catch {
      return { pid: p, name, rss: 0, pss: 0 };
    }
  });
  return {
    processes,
    rss: processes.reduce((n, p) => n + p.rss, 0),
    pss: processes.reduce((n, p) => n + p.pss, 0),
  };
}
