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
import { median } from "./figures.mjs";

const [binary, ...pictures] = process.argv.slice(2);
if (!binary || pictures.length === 0) {
  console.error("usage: map_image.mjs BINARY PICTURE...");
  process.exit(2);
}

const RUNS = 5;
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
      constructor(...a) { super(...a); this.addEventListener("message", (e) => { if (e.data && e.data.ok && e.data.url) { window.__workerReplies++; window.__reducedAt = performance.now(); } }); }
    };
    return true;`);

  console.log(`machine: ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  // What the probe sees with nothing to do: the floor under the figures below on this machine.
  const idle = await s.run(`let last = performance.now(), gap = 0; const end = last + 2000;
    await new Promise((done) => { const tick = () => { const now = performance.now(); gap = Math.max(gap, now - last); last = now; if (now < end) setTimeout(tick, 0); else done(); }; setTimeout(tick, 0); });
    return gap;`);
  console.log(row("probe's largest gap on the idle page over 2 s", idle));
  for (const picture of pictures) {
    const times = [];
    const reduceTimes = [];
    const gaps = [];
    const showGaps = [];
    for (let run = 0; run < RUNS; run++) {
      const maps = await s.run(`return document.querySelectorAll(".map-choice option").length;`);
      // The probe starts when the file input changes and stops when the new picture is drawn.
      await s.run(`
        window.__done = null;
        window.__reducedAt = null;
        const input = document.querySelector(".map-file-input");
        input.addEventListener("change", () => {
          const start = performance.now();
          // The largest gap while the picture is reduced, and after it while it is stored and drawn.
          let last = start, reducing = 0, showing = 0;
          const tick = () => {
            const now = performance.now();
            if (window.__reducedAt === null || last < window.__reducedAt) reducing = Math.max(reducing, now - last);
            else showing = Math.max(showing, now - last);
            last = now;
            const img = document.querySelector(".map-picture");
            const shown = document.querySelectorAll(".map-choice option").length > ${maps} && img && img.getBoundingClientRect().width > 0;
            if (shown) requestAnimationFrame(() => { window.__done = { ms: performance.now() - start, reduceMs: window.__reducedAt - start, reducing, showing: Math.max(showing, performance.now() - last) }; });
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
      reduceTimes.push(done.reduceMs);
      gaps.push(done.reducing);
      showGaps.push(done.showing);
    }
    const mb = (statSync(picture).size / 1e6).toFixed(1);
    console.log(`${basename(picture)} (${mb} MB), ${RUNS} loads:`);
    console.log(row("chosen file → reduced JPEG back from the worker, median", median(reduceTimes)));
    console.log(row("chosen file → stored and drawn on the map, median", median(times)));
    console.log(row("longest main-thread task while reducing, median of loads", median(gaps), 50));
    console.log(row("longest main-thread task while reducing, worst", Math.max(...gaps)));
    console.log(row("longest main-thread task while storing and drawing, median", median(showGaps)));
    console.log(row("longest main-thread task while storing and drawing, worst", Math.max(...showGaps)));
  }
  const replies = await s.run(`return window.__workerReplies;`);
  console.log(`  pictures reduced in the worker: ${replies} of ${RUNS * pictures.length}`);
} finally {
  await s.end();
  driver.kill();
}
