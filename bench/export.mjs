// The manuscript export measured in the real app (WebKitWebDriver under Xvfb):
// big and series exported from the "Eksport" dialog, the save dialog answered
// at once with a path, timed from that answer to "Zapisano:" on the screen.
// The time is split by the host commands the export waits for: the reads of
// the scenes (db_query), the write of the file (write_*_file), and the rest,
// the page's own work of building and packing the file; the web process's
// peak resident memory (VmHWM) is reset through clear_refs before each run,
// and the host's too (the whole-project JSON goes to it in chunks).
// EXPORT_FORMATS=json,docx,… runs only the formats of those extensions.
//
//   node bench/export.mjs BINARY BIG.kalamo SERIES.kalamo WORKDIR
// (bench/export.sh prepares the projects and the display).
import { mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join, resolve } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { appPid, automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { peakKb, resetPeak, webProcesses } from "./app_processes.mjs";
import { chooseInDialog, openExportDialog, skipSaveDialogs } from "../e2e/export_helpers.mjs";
import { median, msRow } from "./figures.mjs";
import { foldersWith, openListed, quietApp } from "./import_app.mjs";

const [binary, big, series, work] = process.argv.slice(2);
if (!binary || !big || !series || !work) {
  console.error("usage: export.mjs BINARY BIG.kalamo SERIES.kalamo WORKDIR");
  process.exit(2);
}

const row = msRow(52, 0);

// CPU time (user + system) of the processes so far, in ms: on a busy machine
// the wall time of a run says little of its own work.
const cpuMs = (pids) =>
  pids.reduce((n, p) => {
    const fields = readFileSync(`/proc/${p}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
    return n + ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
  }, 0);

async function startApp(project, name) {
  const folders = foldersWith("kalamo-export-bench-", project);
  const { root } = folders;
  const d = await startDriver(automationEnv(folders));
  const s = await Session.start(d.base, binary);
  await quietApp(s, ".project-item");
  await openListed(s, name);
  await s.waitFor("the tree", () => s.run(`return document.querySelectorAll(".tree-row").length > 0;`), 120000);
  // Every host command the page sends is timed from here on.
  await s.run(`const handler = window.webkit.messageHandlers.kalamo;
    // Held, so the handler object keeps its replaced method: an unreferenced one may be made anew without it.
    (window.__heldHandlers ??= []).push(handler);
    const post = handler.postMessage.bind(handler);
    window.__commands = [];
    handler.postMessage = (message) => {
      const cmd = JSON.parse(message).cmd;
      const started = performance.now();
      return post(message).then((reply) => { window.__commands.push({ cmd, started, ended: performance.now() }); return reply; });
    };
    return true;`);
  return {
    s,
    pid: appPid(d.driver),
    async stop() {
      await s.end();
      d.driver.kill();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** One export from the dialog to target: the whole time, the host's reads and writes in it, the peak memory. */
async function exportOnce(app, format, target) {
  const { s } = app;
  rmSync(target, { force: true });
  await skipSaveDialogs(s, target);
  await openExportDialog(s);
  await chooseInDialog(s, format);
  const pids = webProcesses(app.pid);
  resetPeak([...pids, app.pid]);
  const cpuBefore = [cpuMs(pids), cpuMs([app.pid])];
  // The page notes the moment "Zapisano:" (or a failure) is drawn; the run may outlast one script call.
  await s.run(`
    const dialog = [...document.querySelectorAll("[role=dialog], dialog, .dialog")].find((d) => d.textContent.includes("Format"));
    const button = [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === "Eksportuj…");
    window.__commands = [];
    window.__exportEnded = null;
    const seen = () => dialog.textContent.includes("Zapisano:") || dialog.querySelector(".export-failure") !== null;
    const watch = new MutationObserver(() => { if (seen()) { watch.disconnect(); window.__exportEnded = performance.now(); } });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    button.click();
    return true;`);
  await s.waitFor("the export's end", () => s.run(`return window.__exportEnded !== null;`), 600000);
  const result = await s.run(`
    const dialog = [...document.querySelectorAll("[role=dialog], dialog, .dialog")].find((d) => d.textContent.includes("Format"));
    const ended = window.__exportEnded;
    const from = window.__saveAnsweredAt;
    const inside = window.__commands.filter((c) => c.started >= from && c.ended <= ended);
    const sum = (test) => inside.filter((c) => test(c.cmd)).reduce((n, c) => n + c.ended - c.started, 0);
    return {
      ok: dialog.textContent.includes("Zapisano:"),
      total: ended - from,
      read: sum((c) => c === "db_query"),
      write: sum((c) => c.startsWith("write_") || c.startsWith("file_stream_")),
      other: sum((c) => c !== "db_query" && !c.startsWith("write_") && !c.startsWith("file_stream_")),
      measures: performance.getEntriesByName("kalamo:export").map((m) => ({ duration: m.duration, detail: m.detail })),
    };`);
  if (result && result.__error) throw new Error(result.__error);
  if (!result.ok) throw new Error(`${format}: the export failed: ${await s.run(`return document.body.textContent;`)}`);
  const kb = peakKb(pids);
  const hostKb = peakKb([app.pid]);
  const cpu = { web: cpuMs(pids) - cpuBefore[0], host: cpuMs([app.pid]) - cpuBefore[1] };
  // Close the dialog for the next run.
  await s.run(`const d = [...document.querySelectorAll("[role=dialog], dialog, .dialog")].find((x) => x.textContent.includes("Format"));
    [...d.querySelectorAll("button")].find((b) => b.textContent.trim() === "Zamknij").click(); return true;`);
  await s.waitFor("the dialog to close", () => s.run(`return ![...document.querySelectorAll("[role=dialog], dialog, .dialog")].some((x) => x.textContent.includes("Format"));`));
  return { ...result, kb, hostKb, cpu, bytes: statSync(target).size };
}

const STEP_LABELS = {
  manuscript: [
    ["read", "  read (the sequence's scenes, in chunks)"],
    ["build", "  build (documents to the format's body)"],
    ["pack", "  pack (the file's bytes)"],
    ["write", "  write (through the host, beside and renamed)"],
  ],
  json: [
    ["read", "  read (tables and their sizes)"],
    ["write", "  rows read and written by the host, beside, renamed"],
  ],
};

function report(label, runs, max, kind = "manuscript") {
  const m = (f) => median(runs.map(f));
  console.log(`${label} (${runs.length} run${runs.length > 1 ? "s" : ""}, medians; file ${(runs[0].bytes / 2 ** 20).toFixed(2)} MB)`);
  console.log(row("chosen path to “Zapisano:”", m((r) => r.total), max));
  const steps = runs.every((r) => r.measures.length > 0);
  if (steps) {
    // The export's own account of its steps.
    const step = (k) => m((r) => r.measures.at(-1).detail[k]);
    for (const [key, text] of STEP_LABELS[kind]) console.log(row(text, step(key)));
    console.log(row("  the rest (flush, dialog, drawing “Zapisano:”)", m((r) => r.total - r.measures.at(-1).duration)));
  } else {
    console.log(row("  reading (db_query)", m((r) => r.read)));
    console.log(row("  building and packing in the page", m((r) => r.total - r.read - r.write - r.other)));
    console.log(row("  writing (write_*_file)", m((r) => r.write)));
    console.log(row("  other host commands", m((r) => r.other)));
  }
  console.log(`  web process peak resident memory (VmHWM): ${(Math.max(...runs.map((r) => r.kb)) / 1024).toFixed(0)} MB`);
  console.log(`  host peak resident memory (VmHWM): ${(Math.max(...runs.map((r) => r.hostKb)) / 1024).toFixed(0)} MB`);
  console.log(`  CPU time: web process ${m((r) => r.cpu.web).toFixed(0)} ms, host ${m((r) => r.cpu.host).toFixed(0)} ms`);
}

const onlyFormats = process.env.EXPORT_FORMATS ? process.env.EXPORT_FORMATS.split(",") : null;
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
const out = resolve(work, "out");
mkdirSync(out, { recursive: true });

for (const [project, name, plan] of [
  [big, "Big", [["Word (DOCX)", "docx", 3, 2000], ["Cały projekt (JSON)", "json", 3, 3000]]],
  [
    series,
    "Series",
    [["Word (DOCX)", "docx", 3, 8000], ["Markdown", "md", 1], ["Zwykły tekst (TXT)", "txt", 1], ["EPUB", "epub", 1], ["Cały projekt (JSON)", "json", 3, 12000]],
  ],
].map(([project, name, plan]) => [project, name, plan.filter(([, ext]) => !onlyFormats || onlyFormats.includes(ext))])) {
  if (plan.length === 0) continue;
  const app = await startApp(project, name);
  try {
    for (const [format, ext, count, max] of plan) {
      const runs = [];
      for (let i = 0; i < count; i++) runs.push(await exportOnce(app, format, join(out, `${name}.${ext}`)));
      report(`${name}: ${format}`, runs, max, ext === "json" ? "json" : "manuscript");
    }
  } finally {
    await app.stop();
  }
}
