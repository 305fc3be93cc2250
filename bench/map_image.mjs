// Loading a 4800 × 3000 map picture in the real app's web view (WebKitWebDriver
// under Xvfb): from the file chosen in "+ Wczytaj obraz mapy…" to the reduced
// picture drawn on the map, and the longest stretch the page's thread was
// busy meanwhile (a zero-timeout probe: the largest gap between its turns).
//
//   node bench/map_image.mjs BINARY PICTURE...
// (bench/map_image.sh makes the pictures and the display).
import { statSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { basename } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { createNovel } from "../e2e/page.mjs";

const [binary, ...pictures] = process.argv.slice(2);
if (!binary || pictures.length === 0) {
  console.error("usage: map_image.mjs BINARY PICTURE...");
  process.exit(2);
}

const RUNS = 5;
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const row = (what, ms, max) =>
  `  ${what.padEnd(58)} ${ms.toFixed(ms < 10 ? 2 : 1).padStart(8)} ms` + (max ? `  (target ≤ ${max} ms: ${ms <= max ? "met" : "MISSED"})` : "");

const folders = freshFolders("kalamo-map-bench-");
const { driver, base } = await startDriver(automationEnv(folders));
const s = await Session.start(base, binary);
try {
  await s.cmd("POST", "/timeouts", { script: 300000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the page title", async () => (await s.title()) === "Kalamo");
  await createNovel(s, "Mapy");
  await s.run(`[...document.querySelectorAll(".view-tab")].find((e) => e.textContent.trim() === "Świat").click(); return true;`);
  await s.waitFor("the world view", () => s.run(`return !!document.querySelector('button[title="Mapa świata"]');`));
  await s.run(`document.querySelector('button[title="Mapa świata"]').click(); return true;`);
  await s.waitFor("the world maps", () => s.run(`return !!document.querySelector(".map-file-input");`));

  // Which way the pictures went: answers from a worker are counted.
  await s.run(`
    const Base = window.Worker;
    window.__workerReplies = 0;
    window.Worker = class extends Base {
      constructor(...a) { super(...a); this.addEventListener("message", (e) => { if (e.data && e.data.ok) window.__workerReplies++; }); }
    };
    return true;`);

  console.log(`machine: ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  for (const picture of pictures) {
    const times = [];
    const gaps = [];
    for (let run = 0; run < RUNS; run++) {
      const maps = await s.run(`return document.querySelectorAll(".map-choice option").length;`);
      // The probe starts when the file input changes and stops when the new picture is drawn.
      await s.run(`
        window.__done = null;
        const input = document.querySelector(".map-file-input");
        input.addEventListener("change", () => {
          const start = performance.now();
          let last = start, gap = 0;
          const tick = () => {
            const now = performance.now();
            gap = Math.max(gap, now - last);
            last = now;
            const img = document.querySelector(".map-picture");
            const shown = document.querySelectorAll(".map-choice option").length > ${maps} && img && img.getBoundingClientRect().width > 0;
            if (shown) requestAnimationFrame(() => { window.__done = { ms: performance.now() - start, gap: Math.max(gap, performance.now() - last) }; });
            else setTimeout(tick, 0);
          };
          setTimeout(tick, 0);
        }, { once: true, capture: true });
        return true;`);
      const input = await s.find(".map-file-input");
      await s.cmd("POST", `/element/${input}/value`, { text: picture });
      const done = await s.waitFor("the picture drawn", () => s.run(`return window.__done || (document.querySelector(".error-banner-text")?.textContent ?? null);`), 120000);
      if (typeof done === "string") throw new Error(done);
      times.push(done.ms);
      gaps.push(done.gap);
    }
    const mb = (statSync(picture).size / 1e6).toFixed(1);
    console.log(`${basename(picture)} (${mb} MB), ${RUNS} loads:`);
    console.log(row("chosen file → reduced picture drawn, median", median(times)));
    console.log(row("longest main-thread task (probe gap), worst", Math.max(...gaps), 50));
  }
  const replies = await s.run(`return window.__workerReplies;`);
  console.log(`  pictures reduced in the worker: ${replies} of ${RUNS * pictures.length}`);
} finally {
  await s.end();
  driver.kill();
}
