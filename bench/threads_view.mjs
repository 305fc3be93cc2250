// The threads mode measured in the real app's web view (WebKitWebDriver under
// Xvfb) over series: from a click on "Wątki" until the matrix of threads
// against chapters is painted, with and without a thread's detail below it;
// then the matrix walked with the arrow keys and scrolled.
//
//   node bench/threads_view.mjs BINARY SERIES.kalamo
// (bench/threads_view.sh prepares the project and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { foldersWith } from "./import_app.mjs";
import { page } from "./page_script.mjs";

const [binary, project] = process.argv.slice(2);
if (!binary || !project) {
  console.error("usage: threads_view.mjs BINARY SERIES.kalamo");
  process.exit(2);
}

const folders = foldersWith("kalamo-threads-bench-", project);
const { driver, base } = await startDriver(automationEnv(folders));

const row = msRow(58);

// From the click on "Wątki" to the matrix drawn and laid out (the frame that
// shows it has begun) and to the frame after it (that frame painted); back
// to "Karty" between rounds, whose board draws only its first chapters.
const SWITCH = `
  const tab = (label) => [...document.querySelectorAll(".plan-modes button")].find((b) => b.textContent === label);
  const drawn = [], painted = [];
  for (let round = 0; round < 9; round++) {
    tab("Karty").click();
    await until(() => !document.querySelector(".thread-matrix"));
    await frame(); await frame();
    const t0 = performance.now();
    tab("Wątki").click();
    await until(() => document.querySelector(".tm-row .tm-dot"));
    await frame();
    document.querySelector(".thread-matrix").getBoundingClientRect();
    drawn.push(performance.now() - t0);
    await frame();
    painted.push(performance.now() - t0);
  }
  return { drawn, painted, rows: document.querySelectorAll(".tm-row").length, dots: document.querySelectorAll(".tm-dot").length,
           columns: document.querySelectorAll(".tm-col").length };`;

const s = await Session.start(base, binary);
try {
  await s.cmd("POST", "/timeouts", { script: 300000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length === 1;`), 60000);
  await s.run(`localStorage.setItem("kalamo.tourDone", "1"); localStorage.setItem("kalamo.planMode", "karty");
               localStorage.setItem("kalamo.prefs", JSON.stringify({ greetOnOpen: false })); return true;`);
  await s.run(`document.querySelector(".project-item").click(); return true;`);
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 120000);
  await s.run(`[...document.querySelectorAll(".view-tab")].find((e) => e.textContent === "Plan").click(); return true;`);
  await s.waitFor("the plan view", () => s.run(`return document.querySelector(".plan-modes") !== null;`), 60000);
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

  const bare = await page(s, SWITCH);
  console.log(`threads mode of series: ${bare.columns} chapter columns, ${bare.rows} rows and ${bare.dots} dots drawn (${bare.drawn.length} rounds)`);
  console.log(row("click on “Wątki” to the matrix drawn and laid out, median", median(bare.drawn)));
  console.log(row("click on “Wątki” to the matrix painted, median", median(bare.painted)));
  console.log(row("click on “Wątki” to the matrix painted, worst", Math.max(...bare.painted), 200));

  // A thread chosen with Enter: its detail is drawn with the matrix from now on.
  await page(s, `const grid = document.querySelector(".thread-matrix"); grid.focus();
    grid.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    await until(() => document.querySelector(".thread-detail")); return true;`);
  const detail = await page(s, SWITCH);
  console.log(row("with a thread's detail: to the matrix painted, median", median(detail.painted)));
  console.log(row("with a thread's detail: to the matrix painted, worst", Math.max(...detail.painted), 200));

  // Down the rows with the arrow key, every few rows to the dots on the right.
  const walk = await page(s, `
    const grid = document.querySelector(".thread-matrix");
    grid.focus();
    const out = [];
    for (let i = 0; i < 60; i++) {
      const key = i % 5 === 4 ? "ArrowRight" : "ArrowDown";
      const before = grid.getAttribute("aria-activedescendant");
      const t0 = performance.now();
      grid.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      await until(() => grid.getAttribute("aria-activedescendant") !== before || performance.now() - t0 > 500);
      document.getElementById(grid.getAttribute("aria-activedescendant"))?.getBoundingClientRect();
      out.push(performance.now() - t0);
      await frame();
    }
    return out;`);
  console.log(row("arrow key to the next cell shown, median", median(walk)));
  console.log(row("arrow key to the next cell shown, 99th percentile", pct(walk, 0.99), 16.7));

  const scroll = await page(s, `
    const grid = document.querySelector(".thread-matrix");
    grid.scrollTop = 0;
    await frame();
    const out = [];
    let last = performance.now();
    while (grid.scrollTop + grid.clientHeight < grid.scrollHeight - 2) {
      grid.scrollTop += 90;
      await frame();
      const now = performance.now();
      out.push(now - last);
      last = now;
    }
    return out;`);
  console.log(row(`scrolling the matrix to its end (${scroll.length} steps): frame interval, median`, median(scroll)));
  console.log(row("scrolling the matrix: frame interval, 99th percentile", pct(scroll, 0.99), 16.7));
} finally {
  await s.end();
  driver.kill();
  rmSync(folders.root, { recursive: true, force: true });
}
