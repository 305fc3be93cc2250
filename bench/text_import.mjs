// Importing a finished manuscript through "Import tekstu" in the real app
// (WebKitWebDriver under Xvfb): the text of big, made into a DOCX by
// LibreOffice, chosen into a copy of series, timed from the chooser's answer
// to the reloaded tree, split into reading, splitting, the click, writing and
// reloading, with the longest stretch the page's thread did not answer.
//
//   node bench/text_import.mjs BINARY WORKDIR BIG.kalamo SERIES.kalamo
// (bench/text_import.sh writes the fixtures and prepares the display).
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { TEXT_IMPORT_DIALOG, chooseTextFile, officeDocx, openTextImport } from "../e2e/import_helpers.mjs";
import { median } from "./figures.mjs";
import { RECORD_COMMANDS, quietApp } from "./import_app.mjs";

const [binary, work, bigFile, seriesFile] = process.argv.slice(2);
if (!binary || !work || !bigFile || !seriesFile) {
  console.error("usage: text_import.mjs BINARY WORKDIR BIG.kalamo SERIES.kalamo");
  process.exit(2);
}

const TARGET_MS = 5000;
const row = (what, ms, max) =>
  `  ${what.padEnd(52)} ${ms.toFixed(ms < 10 ? 2 : 0).padStart(8)} ms` + (max ? `  (target ≤ ${max} ms: ${ms <= max ? "met" : "MISSED"})` : "");

const sql = (file, text) => JSON.parse(execFileSync("sqlite3", ["-json", file, text], { maxBuffer: 1 << 30 }).toString() || "[]");
const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** The novel's text as HTML a word processor reads: a heading per chapter, a paragraph per paragraph, "* * *" between scenes. */
function manuscriptHtml(file) {
  const nodes = sql(file, "SELECT id, parent_id, kind, title, sort_key FROM node WHERE deleted_at IS NULL ORDER BY sort_key");
  const plain = new Map(sql(file, "SELECT scene_id, plain FROM scene_text").map((r) => [r.scene_id, r.plain]));
  const children = new Map();
  for (const n of nodes) {
    const list = children.get(n.parent_id) ?? [];
    list.push(n);
    children.set(n.parent_id, list);
  }
  const out = ['<!DOCTYPE html><html lang="pl"><head><meta charset="utf-8"><title>big</title></head><body>'];
  let chapters = 0;
  const walk = (parent) => {
    for (const n of (children.get(parent) ?? []).sort((a, b) => (a.sort_key < b.sort_key ? -1 : 1))) {
      if (n.kind === "chapter") {
        chapters++;
        out.push(`<h1>${escapeHtml(n.title || `Rozdział ${chapters}`)}</h1>`);
        (children.get(n.id) ?? []).sort((a, b) => (a.sort_key < b.sort_key ? -1 : 1)).forEach((scene, i) => {
          if (i > 0) out.push("<p>* * *</p>");
          for (const para of (plain.get(scene.id) ?? "").split(/\n{2,}/)) if (para.trim()) out.push(`<p>${escapeHtml(para).replace(/\n/g, "<br>")}</p>`);
        });
      } else walk(n.id);
    }
  };
  walk(null);
  out.push("</body></html>");
  return { html: out.join("\n"), chapters };
}

/** One import in a fresh app with series open: its times and the longest pause. */
async function importOnce(docx) {
  const folders = freshFolders("kalamo-text-import-bench-");
  mkdirSync(join(folders.root, "data", "projekty"), { recursive: true });
  copyFileSync(seriesFile, join(folders.root, "data", "projekty", "01JSER1ES00000000000000000.kalamo"));
  const d = await startDriver(automationEnv(folders));
  const s = await Session.start(d.base, binary);
  try {
    await quietApp(s, ".project-item");
    await s.run(`document.querySelector(".project-item").click(); return true;`);
    await s.waitFor("series open", () => s.run(`return document.querySelectorAll(".tree-row").length > 0;`), 120000);
    await openTextImport(s);
    await s.run(`${RECORD_COMMANDS}
      window.__chosenAt = null;
      window.__longest = 0;
      window.__gaps = [];
      document.addEventListener("change", () => {
        if (window.__chosenAt !== null) return;
        window.__chosenAt = performance.now();
        let last = performance.now();
        window.__ticker = setInterval(() => {
          const now = performance.now();
          window.__longest = Math.max(window.__longest, now - last);
          if (now - last > 50) window.__gaps.push([last, now]);
          last = now;
        }, 10);
      }, true);
      // The progress lines the author got to see.
      window.__progress = [];
      new MutationObserver(() => {
        const line = document.querySelector(".text-import-progress")?.textContent;
        if (line && window.__progress.at(-1) !== line) window.__progress.push(line);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      // Importuj is pressed as soon as the preview shows, as a hurried author would.
      new MutationObserver((_, observer) => {
        const d = ${TEXT_IMPORT_DIALOG};
        const b = d && [...d.querySelectorAll(".dialog-foot button")].find((e) => e.textContent === "Importuj" && !e.disabled);
        if (!b) return;
        observer.disconnect();
        window.__clickAt = performance.now();
        b.click();
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
      return true;`);
    await chooseTextFile(s, docx, 300000);
    await s.waitFor("the reloaded tree", () =>
      s.run(`if (${TEXT_IMPORT_DIALOG} !== null || performance.getEntriesByName("kalamo:text-import:written").length === 0) return false;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        window.__doneAt ??= performance.now();
        clearInterval(window.__ticker);
        return document.querySelectorAll(".tree-row").length > 0;`), 300000);
    const r = await s.run(`
      const mark = (name) => performance.getEntriesByName("kalamo:text-import:" + name).at(-1)?.startTime ?? NaN;
      const exec = window.__commands.filter((x) => x.cmd === "db_exec").sort((a, b) => b.bytes - a.bytes)[0];
      const from = window.__chosenAt;
      return {
        reading: mark("splitting") - from,
        splitting: mark("preview") - mark("splitting"),
        click: window.__clickAt - mark("preview"),
        prepare: exec.started - mark("writing"),
        exec: exec.ended - exec.started,
        execBytes: exec.bytes,
        reload: mark("written") - exec.ended,
        shown: window.__doneAt - mark("written"),
        total: window.__doneAt - from,
        longest: window.__longest,
        progress: window.__progress,
        // The longest pause inside each step, by where the pause began.
        pauses: (() => {
          const steps = [["reading", from], ["splitting", mark("splitting")], ["preview", mark("preview")], ["writing", mark("writing")], ["written", mark("written")]];
          const out = {};
          for (const [start, end] of window.__gaps) {
            let step = "reading";
            for (const [name, at] of steps) if (at <= start) step = name;
            out[step] = Math.max(out[step] ?? 0, end - start);
          }
          return out;
        })(),
      };`);
    return r;
  } finally {
    await s.end();
    d.driver.kill();
    rmSync(folders.root, { recursive: true, force: true });
  }
}

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
mkdirSync(work, { recursive: true });
const { html, chapters } = manuscriptHtml(bigFile);
const source = join(work, "big.html");
writeFileSync(source, html);
let started = Date.now();
const [docx] = officeDocx([source], work);
console.log(`big as DOCX by LibreOffice: ${(statSync(docx).size / 2 ** 20).toFixed(1)} MB, ${chapters} chapters, made in ${((Date.now() - started) / 1000).toFixed(0)} s`);

const runs = Number(process.env.IMPORT_RUNS ?? 3);
const results = [];
for (let i = 0; i < runs; i++) results.push(await importOnce(docx));
const m = (f) => median(results.map(f));
console.log(`big.docx into a copy of series (${runs} run${runs > 1 ? "s" : ""}, medians)`);
console.log(row("chosen file to the reloaded tree", m((r) => r.total), TARGET_MS));
console.log(row("  reading (bytes, zip checked, DOCX to HTML)", m((r) => r.reading)));
console.log(row("  splitting into chapters and scenes", m((r) => r.splitting)));
console.log(row("  preview shown to Importuj pressed", m((r) => r.click)));
console.log(row("  pending saves and the statements", m((r) => r.prepare)));
console.log(row("  the one batch (db_exec)", m((r) => r.exec)));
console.log(row("  the novel read again", m((r) => r.reload)));
console.log(row("  the tree drawn", m((r) => r.shown)));
console.log(row("longest main-thread pause", m((r) => r.longest)));
for (const [step, what] of [["reading", "reading"], ["splitting", "splitting"], ["writing", "writing and reading the novel again"], ["written", "drawing the tree"]]) {
  console.log(row(`  while ${what}`, m((r) => r.pauses[step] ?? 0)));
}
console.log(`  progress lines shown: ${[...new Set(results.flatMap((r) => r.progress))].map((l) => `„${l}”`).join(", ") || "none"}`);
console.log(`  batch sent: ${(Math.max(...results.map((r) => r.execBytes)) / 2 ** 20).toFixed(0)} MB of request text`);
