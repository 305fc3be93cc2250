// Start-up as the author meets it: the real app launched (no WebDriver) on a
// data folder holding `big`, its start-up moments read from its trace
// (KALAMO_STARTUP_TRACE=1), the novel opened from the list with the keyboard
// (Shift+Tab from the title field to the last novel, Enter), and the memory of
// its processes read once the tree is painted and the app has settled.
//
//   node bench/startup.mjs BINARY BIG.kalamo [RUNS]
// (bench/startup.sh prepares the project and the display).
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { freshFolders } from "../e2e/app_driver.mjs";
import { appMemory } from "./app_processes.mjs";
import { figureLine, median, spread } from "./figures.mjs";

const [binary, big, runsArg] = process.argv.slice(2);
if (!binary || !big) {
  console.error("usage: startup.mjs BINARY BIG.kalamo [RUNS]");
  process.exit(2);
}
const RUNS = Number(runsArg ?? 7);
const MOMENTS = ["window-shown", "load-started", "bundle-run", "list-painted", "tree-painted"];
const SETTLE_MS = 4000;

const folders = freshFolders("kalamo-startup-bench-");
const projectDir = join(folders.data, "projekty");
mkdirSync(projectDir, { recursive: true });
const env = {
  ...process.env,
  ...folders.env,
  SPEECHD_CMD: join(folders.root, "no-speech-dispatcher"),
  KALAMO_STARTUP_TRACE: "1",
  WEBKIT_DISABLE_COMPOSITING_MODE: process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? "1",
};

/** Launches the app once: the moments after launch (ms) and, when asked, the memory after opening. */
async function launch(withMemory) {
  // A fresh copy each time, so every run opens the same file as a returning author would.
  copyFileSync(big, join(projectDir, "big.kalamo"));
  const seen = new Map();
  const t0 = performance.timeOrigin + performance.now();
  const app = spawn(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  const waiters = [];
  const onData = (d) => {
    out += d;
    for (const m of out.matchAll(/kalamo-startup\|([a-z-]+)\|([\d.]+)/g)) if (!seen.has(m[1])) seen.set(m[1], Number(m[2]) - t0);
    waiters.forEach((w) => w());
  };
  app.stdout.on("data", onData);
  app.stderr.on("data", onData);
  const waitFor = (moment, ms = 60000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no “${moment}” within ${ms} ms; output:\n${out.slice(-2000)}`)), ms);
      const check = () => {
        if (seen.has(moment)) {
          clearTimeout(timer);
          resolve();
        }
      };
      waiters.push(check);
      check();
    });
  try {
    await waitFor("list-painted");
    const id = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--pid", String(app.pid)]).toString().trim().split(/\s+/)[0];
    execFileSync("xdotool", ["windowfocus", "--sync", id]);
    // The title field has the focus; the novel's entry is the control before it.
    const keyAt = performance.timeOrigin + performance.now() - t0;
    execFileSync("xdotool", ["key", "--clearmodifiers", "shift+Tab", "Return"]);
    await waitFor("tree-painted");
    let memory = null;
    if (withMemory) {
      await sleep(SETTLE_MS);
      memory = appMemory(app.pid);
    }
    return { moments: seen, keyAt, memory };
  } finally {
    app.kill("SIGTERM");
    await new Promise((r) => (app.exitCode !== null ? r() : app.once("exit", r)));
  }
}

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
console.log(`compositing ${env.WEBKIT_DISABLE_COMPOSITING_MODE === "1" ? "off" : "on"}; ${RUNS} runs after one to warm the caches`);
await launch(false);
const runs = [];
for (let i = 0; i < RUNS; i++) runs.push(await launch(i === RUNS - 1));
rmSync(folders.root, { recursive: true, force: true });

const at = (name) => runs.map((r) => r.moments.get(name));
const row = (what, v) => `  ${what.padEnd(52)} ${median(v).toFixed(0).padStart(6)} ms  (${spread(v, 0)})`;
console.log("from launch, median of the runs (lowest–highest):");
for (const m of MOMENTS) console.log(row(m, at(m)));
// The key is pressed by this script as soon as the list is painted; the time
// from the key to the tree is what opening costs the author.
const opening = runs.map((r) => r.moments.get("tree-painted") - r.keyAt);
const toTree = runs.map((r) => r.moments.get("list-painted") + (r.moments.get("tree-painted") - r.keyAt));
console.log(row("key on the novel to its tree painted", opening));
console.log(row("launch to big's tree painted (list + opening)", toTree));
console.log(figureLine("startup: launch to the painted project list", median(at("list-painted")), "ms", "<= 500", spread(at("list-painted"), 0)));
console.log(figureLine("startup: launch to big's painted tree", median(toTree), "ms", "<= 1000", spread(toTree, 0)));

const mem = runs[runs.length - 1].memory;
const mb = (kb) => (kb / 1024).toFixed(0);
console.log(`memory ${SETTLE_MS / 1000} s after big's tree was painted (resident; proportional, shared pages counted once):`);
for (const p of mem.processes) console.log(`  ${p.name.padEnd(20)} ${mb(p.rss).padStart(5)} MB resident  ${mb(p.pss).padStart(5)} MB proportional  (${((p.rss / mem.rss) * 100).toFixed(0)}% of the resident total)`);
console.log(`  ${"all".padEnd(20)} ${mb(mem.rss).padStart(5)} MB resident  ${mb(mem.pss).padStart(5)} MB proportional`);
console.log(figureLine("memory after opening big: resident, all processes", mem.rss / 1024, "MB", "<= 350"));
console.log(figureLine("memory after opening big: proportional (shared once), all processes", mem.pss / 1024, "MB"));
for (const p of mem.processes) console.log(figureLine(`memory after opening big: ${p.name} resident`, p.rss / 1024, "MB"));
