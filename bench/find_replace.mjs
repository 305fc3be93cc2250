// Find and replace measured in the real app's web view (WebKitWebDriver under
// Xvfb) on a generated novel: over the whole novel, a common word found
// (stored texts read and every match located) and previewed, each from the
// click on "Podgląd"; then a rarer word's replacements applied, from the
// click on "Zastosuj zamiany" to the reloaded view, the backup's part beside.
//
//   node bench/find_replace.mjs BINARY PROJECT.kalamo NAME
// (bench/find_replace.sh makes the project and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { foldersWith, openListed, quietApp } from "./import_app.mjs";
import { page } from "./page_script.mjs";

const [binary, project, name] = process.argv.slice(2);
if (!binary || !project || !name) {
  console.error("usage: find_replace.mjs BINARY PROJECT.kalamo NAME");
  process.exit(2);
}

const row = msRow(62);
const stats = (label, values, max) => [row(`${label}, median`, median(values), max), row(`${label}, 99th percentile`, pct(values, 0.99), max)];

const COMMON = "pies";
const RARE = ["obiecałaś", "przyrzekłaś"];
const ROUNDS = 3;

const folders = foldersWith("kalamo-replace-bench-", project);
const { root } = folders;
const d = await startDriver(automationEnv(folders));
const s = await Session.start(d.base, binary);
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

// Sets a field of the dialog as typing would.
const FILL = `const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const fill = (i, text) => { const input = document.querySelectorAll(".find-replace-dialog input.wide-input")[i]; setValue.call(input, text); input.dispatchEvent(new Event("input", { bubbles: true })); };
  const button = (label) => [...document.querySelectorAll(".find-replace-dialog button")].find((b) => b.textContent === label);`;

try {
  await quietApp(s, ".project-item");
  await openListed(s, name);
  await s.run(`document.querySelector(".tools-menu-holder .menu-button").click(); return true;`);
  await s.waitFor("the tools menu", () => s.run(`const m = [...document.querySelectorAll(".menu-item")].find((e) => e.textContent.startsWith("Znajdź i zamień")); if (!m) return false; m.click(); return true;`));
  await s.waitFor("the dialog", () => s.run(`return document.querySelector(".find-replace-dialog") !== null;`));

  // 1. The common word over the whole novel: found and previewed, from the click to the drawn preview.
  // One page script a round: a call to the page may take at most a minute.
  const previews = [];
  for (let round = 0; round < ROUNDS; round++) {
    previews.push(
      await page(
        s,
        `${FILL}
        fill(0, ${JSON.stringify(COMMON)} + " ");
        await frame();
        fill(0, ${JSON.stringify(COMMON)});
        fill(1, "kot");
        await frame();
        const t0 = performance.now();
        button("Podgląd").click();
        await until(() => document.querySelector(".find-replace-summary") !== null);
        document.body.offsetHeight;
        await frame();
        const m = performance.getEntriesByName("kalamo:replace-preview")[0];
        return { drawn: performance.now() - t0, ...m.detail, preview: m.duration, summary: document.querySelector(".find-replace-summary").textContent };`,
      ),
    );
  }
  const p0 = previews[0];
  console.log(`“${COMMON}” over ${p0.scenes} scenes: ${p0.summary} (${ROUNDS} rounds)`);
  for (const line of stats("find: stored texts read, every match located", previews.map((p) => p.findMs), 150)) console.log(line);
  for (const line of stats("  of which reading the stored texts", previews.map((p) => p.readMs))) console.log(line);
  for (const line of stats("preview: click to the drawn list", previews.map((p) => p.drawn), 300)) console.log(line);

  // 2. Applying: a rarer word (about 1 500 replacements) and back, each from the click to the reloaded view.
  const applies = [];
  for (let round = 0; round < 4; round++) {
    const [from, to] = round % 2 ? [...RARE].reverse() : RARE;
    await page(
      s,
      `${FILL}
      fill(0, ${JSON.stringify(from)});
      fill(1, ${JSON.stringify(to)});
      await frame();
      button("Podgląd").click();
      return true;`,
    );
    await s.waitFor("the preview", () => s.run(`return document.querySelector(".find-replace-summary") !== null;`), 300000);
    // The click and the wait for the reloaded view run on in the page; a call to the page may take at most a minute.
    await page(
      s,
      `${FILL}
      window.__replaceBench = { summary: document.querySelector(".find-replace-summary").textContent };
      await frame();
      const t0 = performance.now();
      button("Zastosuj zamiany").click();
      (async () => {
        await until(() => (document.querySelector(".find-replace-done") !== null || document.querySelector(".find-replace-error") !== null) && !button("Podgląd").disabled);
        document.body.offsetHeight;
        await frame();
        window.__replaceBench.error = document.querySelector(".find-replace-error")?.textContent;
        window.__replaceBench.total = performance.now() - t0;
      })();
      return true;`,
    );
    await s.waitFor("the reloaded view", () => s.run(`return window.__replaceBench.total !== undefined;`), 300000);
    const failure = await s.run(`return window.__replaceBench.error ?? null;`);
    if (failure) throw new Error(`the replacement failed: ${failure}`);
    applies.push(
      await s.run(`const m = performance.getEntriesByName("kalamo:replace-apply")[0]; return { ...window.__replaceBench, ...m.detail };`),
    );
  }
  console.log(`applying “${RARE[0]}” → “${RARE[1]}” and back: ${applies[0].summary}`);
  for (const line of stats("apply: click to the reloaded view", applies.map((a) => a.total), 1000)) console.log(line);
  for (const [key, label] of [
    ["backupMs", "  of which the backup before the replacement"],
    ["checkMs", "  of which flush and the staleness check"],
    ["buildMs", "  of which building the statements"],
    ["batchMs", "  of which the batch"],
    ["reloadMs", "  of which reloading the project"],
  ]) {
    console.log(row(`${label}, median`, median(applies.map((a) => a[key]))));
  }
  console.log(row("apply without the backup, median", median(applies.map((a) => a.total - a.backupMs)), 1000));
} finally {
  await s.end().catch(() => undefined);
  d.driver.kill();
  rmSync(root, { recursive: true, force: true });
}
