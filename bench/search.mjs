// The project search measured in the real app's web view (WebKitWebDriver
// under Xvfb) on a generated novel: the index read after opening (how long,
// the longest pause it gives the page, its size and the web process's memory),
// then queries typed key by key into the dialog, each key timed to the drawn
// first screen of results.
//
//   node bench/search.mjs BINARY PROJECT.kalamo NAME
// (bench/search.sh makes the project and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { appPid, automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { statusKb, webProcesses } from "./app_processes.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { foldersWith, quietApp } from "./import_app.mjs";

const [binary, project, name] = process.argv.slice(2);
if (!binary || !project || !name) {
  console.error("usage: search.mjs BINARY PROJECT.kalamo NAME");
  process.exit(2);
}

const row = msRow(60);
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;


const folders = foldersWith("kalamo-search-bench-", project);
const { root } = folders;
const d = await startDriver(automationEnv(folders));
const s = await Session.start(d.base, binary);
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

try {
  await quietApp(s, ".project-item");
  const pids = webProcesses(appPid(d.driver));
  const rssBefore = statusKb(pids, "VmRSS");

  // 1. Opening: the index is read while the window settles, in steps between frames.
  const build = await s.run(`
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const t0 = performance.now();
    [...document.querySelectorAll(".project-item")].find((e) => e.textContent.includes(${JSON.stringify(name)})).click();
    while (!document.querySelector(".main-window")) await frame();
    const shown = performance.now();
    let last = shown, longestFrame = 0;
    let measure = null;
    while (!(measure = performance.getEntriesByName("kalamo:search-index")[0])) {
      await frame();
      const now = performance.now();
      longestFrame = Math.max(longestFrame, now - last);
      last = now;
      if (now - shown > 120000) throw new Error("the search index was not read in two minutes");
    }
    return { opened: shown - t0, start: measure.startTime - shown, ready: measure.startTime + measure.duration - shown, longestFrame, figures: measure.detail };`);
  const rssAfter = statusKb(pids, "VmRSS");
  const f = build.figures;
  console.log(`search index of ${name}: ${f.texts} texts, ${f.chars.toLocaleString("en")} characters, ${f.mapEntries} map entries`);
  console.log(row("click to the main window", build.opened));
  console.log(row("main window to the first read of the index", build.start));
  console.log(row("main window to every plain text read and folded", build.start + f.textsMs, 1000));
  console.log(row(`main window to the names of mentions checked (${f.mentionDocs} documents, ${f.remade} remade)`, build.ready));
  console.log(row("  of which waiting for the host's pages", f.textsWaitedMs));
  console.log(row("  of which taking the texts in (folding) on the main thread", f.textsWorkedMs));
  console.log(row("longest step of the index on the main thread", f.longestStepMs, 16.7));
  console.log(row("longest frame interval while it was read", build.longestFrame));
  console.log(`  index size (two bytes a character of text and folded text, four a map entry): ${mb(f.bytes)}`);
  console.log(`  web process resident memory: ${mb(rssBefore * 1024)} at the project list, ${mb(rssAfter * 1024)} with ${name} open and indexed`);

  // 2. Queries typed key by key: from the key to the first screen of results drawn.
  await s.run(`document.querySelector(".search-button").click(); return true;`);
  await s.waitFor("the search dialog", () => s.run(`return document.querySelector(".search-results[data-query]") !== null;`), 60000);
  const words = ["Małgorzata", "powiedziała", "lodz", "niespodziewanie", "xylofon", "ze"];
  const keys = await s.run(`
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const input = document.querySelector(".search-dialog input");
    const results = document.querySelector(".search-results");
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const words = ${JSON.stringify(words)};
    const out = [];
    const found = {};
    for (let round = 0; round < 3; round++) {
      for (const word of words) {
        for (let k = 1; k <= word.length; k++) {
          const text = word.slice(0, k);
          const t0 = performance.now();
          setValue.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          while (results.dataset.query !== text) await new Promise((r) => setTimeout(r, 0));
          results.offsetHeight;
          await frame();
          const m = performance.getEntriesByName("kalamo:search-query")[0];
          out.push({ word, k, ms: performance.now() - t0, search: m && m.detail.query === text.trim() ? m.duration : 0 });
        }
        found[word] = document.querySelector(".search-status")?.textContent ?? "";
        setValue.call(input, "");
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await frame();
        await frame();
      }
    }
    return { out, found, hits: document.querySelectorAll(".search-hit").length };`);
  const all = keys.out.map((k) => k.ms);
  const searched = keys.out.filter((k) => k.k >= 2).map((k) => k.ms);
  console.log(`queries typed key by key (${all.length} keys, 3 rounds): ${words.map((w) => `${w}: ${keys.found[w]}`).join("; ")}`);
  console.log(row("median key, key to the first screen drawn", median(all)));
  console.log(row("95th percentile, every key", pct(all, 0.95), 150));
  console.log(row("95th percentile, keys that search (two letters and more)", pct(searched, 0.95), 150));
  console.log(row("slowest key", Math.max(...all)));
  const compute = keys.out.filter((k) => k.k >= 2).map((k) => k.search);
  console.log(row("the search alone (matching and snippets), median", median(compute)));
  console.log(row("the search alone, 95th percentile", pct(compute, 0.95)));
  for (const word of words) {
    const w = keys.out.filter((k) => k.word === word && k.k === 2).map((k) => k.ms);
    console.log(row(`  “${word.slice(0, 2)}” (the widest query of “${word}”), median`, median(w)));
  }
  console.log(`  web process resident memory after the queries: ${mb(statusKb(pids, "VmRSS") * 1024)}, peak ${mb(statusKb(pids, "VmHWM") * 1024)}`);
} finally {
  await s.end();
  d.driver.kill();
  rmSync(root, { recursive: true, force: true });
}
