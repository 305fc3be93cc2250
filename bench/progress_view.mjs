// "Postępy i cele" measured in the real app's web view (WebKitWebDriver under
// Xvfb): a click on the day counter until the dialog is drawn with the month's
// bars, over big with a year of day log and work sessions.
//
//   node bench/progress_view.mjs BINARY BIG.kalamo
// (bench/progress_view.sh prepares the project and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow } from "./figures.mjs";
import { foldersWith } from "./import_app.mjs";

const [binary, project] = process.argv.slice(2);
if (!binary || !project) {
  console.error("usage: progress_view.mjs BINARY BIG.kalamo");
  process.exit(2);
}

const folders = foldersWith("kalamo-progress-bench-", project);
const { driver, base } = await startDriver(automationEnv(folders));

const row = msRow(58);

const s = await Session.start(base, binary);
try {
  await s.cmd("POST", "/timeouts", { script: 300000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length === 1;`), 60000);
  await s.run(`localStorage.setItem("kalamo.tourDone", "1"); localStorage.setItem("kalamo.prefs", JSON.stringify({ greetOnOpen: false })); return true;`);
  await s.run(`document.querySelector(".project-item").click(); return true;`);
  // Measured once the window has settled (the first-showing step has run), not while it still opens.
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 120000);
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

  // From the click to the dialog laid out with its month of bars: the figures
  // are seen the moment they are put in the page, then laid out at once.
  const times = await s.run(`
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const drawn = (t0) => new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (!document.querySelector(".progress-body[data-ready] .chart-day")) return;
        watch.disconnect();
        document.querySelector(".progress-dialog").getBoundingClientRect();
        resolve(performance.now() - t0);
      });
      watch.observe(document.body, { childList: true, subtree: true, attributes: true });
    });
    const out = [];
    for (let round = 0; round < 12; round++) {
      const t0 = performance.now();
      const done = drawn(t0);
      document.querySelector(".progress-counter").click();
      out.push(await done);
      await frame();
      document.querySelector(".progress-dialog .dialog-close").click();
      while (document.querySelector(".progress-dialog")) await frame();
      await frame();
    }
    return out;`);
  console.log(`"Postępy i cele" over big with 365 days of log and 730 work sessions (${times.length} openings)`);
  console.log(row("first opening (the log and the streak read), click to drawn", times[0], 50));
  console.log(row("median of the later openings, click to drawn", median(times.slice(1)), 50));
  console.log(row("slowest later opening", Math.max(...times.slice(1))));
} finally {
  await s.end();
  driver.kill();
  rmSync(folders.root, { recursive: true, force: true });
}
