// The whole-project JSON import measured in the real app (WebKitWebDriver
// under Xvfb): the export of big (and series) chosen from the project list,
// timed from the chooser's answer to the published project and to the
// imported novel's main window. The time is split by the host commands the
// import waits for; the web process's and the host's peak resident memory
// (VmHWM) are reset through clear_refs before each run.
//
//   node bench/project_import.mjs BINARY WORKDIR BIG.json [SERIES.json]
// (bench/project_import.sh writes the files and prepares the display).
import { mkdirSync, rmSync, statSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { appPid, automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { peakKb, resetPeak, webProcesses } from "./app_processes.mjs";
import { chooseJsonFile } from "../e2e/import_helpers.mjs";
import { median } from "./figures.mjs";
import { RECORD_COMMANDS, quietApp } from "./import_app.mjs";

const [binary, work, ...files] = process.argv.slice(2);
if (!binary || !work || files.length === 0) {
  console.error("usage: project_import.mjs BINARY WORKDIR BIG.json [SERIES.json]");
  process.exit(2);
}

const row = (what, ms, max) =>
  `  ${what.padEnd(52)} ${ms.toFixed(ms < 10 ? 2 : 0).padStart(8)} ms` + (max ? `  (target ≤ ${max} ms: ${ms <= max ? "met" : "MISSED"})` : "");


/** One import in a fresh app: its times, split by host command, and the peak memory. */
async function importOnce(file) {
  const folders = freshFolders("kalamo-import-bench-");
  mkdirSync(join(folders.root, "data", "projekty"), { recursive: true });
  const d = await startDriver(automationEnv(folders));
  const s = await Session.start(d.base, binary);
  try {
    await quietApp(s, ".project-list-items");
    await s.run(`${RECORD_COMMANDS}
      window.__chosenAt = null;
      document.addEventListener("change", () => { window.__chosenAt ??= performance.now(); }, true);
      return true;`);
    const pid = appPid(d.driver);
    const pids = webProcesses(pid);
    resetPeak([...pids, pid]);
    await chooseJsonFile(s, file);
    await s.waitFor("the imported novel", async () => (await s.title()).endsWith("(zaimportowana) — Kalamo"), 600000);
    await s.waitFor("the tree", () => s.run(`return document.querySelectorAll(".tree-row").length > 0;`), 120000);
    const opened = await s.run(`return performance.now();`);
    const r = await s.run(`
      const from = window.__chosenAt;
      const c = (name) => window.__commands.find((x) => x.cmd === name);
      const exec = window.__commands.filter((x) => x.cmd === "db_exec").sort((a, b) => b.bytes - a.bytes)[0];
      return {
        toHidden: c("open_new_hidden_project").started - from,
        execStarted: exec.started - from,
        exec: exec.ended - exec.started,
        execBytes: exec.bytes,
        published: c("publish_project").ended - from,
        checks: c("publish_project").started - exec.ended,
        publish: c("publish_project").ended - c("publish_project").started,
        steps: ((e) => e && { startTime: e.startTime, detail: e.detail })(performance.getEntriesByName("kalamo:import")[0]),
      };`);
    if (r && r.__error) throw new Error(r.__error);
    const steps = { read: r.steps.startTime - (await s.run(`return window.__chosenAt;`)), parse: r.steps.detail.parse, build: r.steps.detail.build };
    return { ...r, ...steps, opened: opened - (await s.run(`return window.__chosenAt;`)), webKb: peakKb(pids), hostKb: peakKb([pid]) };
  } finally {
    await s.end();
    d.driver.kill();
    rmSync(folders.root, { recursive: true, force: true });
  }
}

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
mkdirSync(work, { recursive: true });
for (const [file, runs, max] of [[files[0], Number(process.env.IMPORT_RUNS ?? 3), 5000], ...(files[1] ? [[files[1], 1]] : [])]) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await importOnce(file));
  const m = (f) => median(results.map(f));
  console.log(`${file.split("/").pop()} (${runs} run${runs > 1 ? "s" : ""}, medians; file ${(statSync(file).size / 2 ** 20).toFixed(1)} MB)`);
  console.log(row("chosen file to published project", m((r) => r.published), max));
  console.log(row("  read the file (bytes, decoded)", m((r) => r.read)));
  console.log(row("  parse and check it", m((r) => r.parse)));
  console.log(row("  migrate the new file", m((r) => r.execStarted - r.toHidden - r.build)));
  console.log(row("  build the statements", m((r) => r.build)));
  console.log(row("  the one batch (db_exec)", m((r) => r.exec)));
  console.log(row("  foreign keys and integrity checked", m((r) => r.checks)));
  console.log(row("  published (closed, renamed)", m((r) => r.publish)));
  console.log(row("chosen file to the imported novel's tree", m((r) => r.opened)));
  console.log(`  batch sent: ${(Math.max(...results.map((r) => r.execBytes)) / 2 ** 20).toFixed(0)} MB of request text`);
  console.log(`  web process peak resident memory (VmHWM): ${(Math.max(...results.map((r) => r.webKb)) / 1024).toFixed(0)} MB`);
  console.log(`  host peak resident memory (VmHWM): ${(Math.max(...results.map((r) => r.hostKb)) / 1024).toFixed(0)} MB`);
}
