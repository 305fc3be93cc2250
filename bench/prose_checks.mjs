// The prose checks measured in the real app's web view (WebKitWebDriver under
// Xvfb), with both checks on:
// - a chapter of 40 scenes (about 20 000 words, an editor per scene): a toggle
//   marking every built editor, then keystrokes at the end of the chapter;
// - one scene of the same 20 000 words: the same;
// and the same typing with the checks off, to show what they add. A keystroke
// is timed as in the writing view's benchmark: from the key to the edited
// text laid out (the checks run in between), and the interval between frames.
//
//   node bench/prose_checks.mjs BINARY BIG.kalamo LONG.kalamo
// (bench/prose_checks.sh prepares the projects and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { foldersWith, openListed } from "./import_app.mjs";
import { CARET_AT_END, page, typeKeys } from "./page_script.mjs";

const [binary, big, long] = process.argv.slice(2);
if (!binary || !big || !long) {
  console.error("usage: prose_checks.mjs BINARY BIG.kalamo LONG.kalamo");
  process.exit(2);
}

const row = msRow(60);

/** Starts the app on a fresh data folder holding the project, opens it with the given node title selected. */
async function openProject(project, name, title) {
  const folders = foldersWith("kalamo-prose-bench-", project);
  const { root } = folders;
  const { driver, base: url } = await startDriver(automationEnv(folders));
  const s = await Session.start(url, binary);
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length > 0;`), 60000);
  await s.run(`localStorage.setItem("kalamo.tourDone", "1");
    localStorage.setItem("kalamo.prefs", ${JSON.stringify(JSON.stringify({ greetOnOpen: false, showRight: false, showLeft: true }))});
    return true;`);
  await openListed(s, name);
  await s.waitFor("the tree", () => s.run(`return document.querySelectorAll(".tree-row").length > 0;`), 60000);
  await page(
    s,
    `const row = [...document.querySelectorAll(".tree-row")].find((r) => r.querySelector(".tree-title")?.textContent === ${JSON.stringify(title)});
    row.click();
    await until(() => document.querySelector(".manuscript .ProseMirror") && !document.querySelector(".doc-loading"));
    return true;`,
  );
  return {
    s,
    async stop() {
      await s.end();
      driver.kill();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Turns both checks on (or off) with the bar's toggles; the time until every built editor shows the result. */
function toggleBoth(s, on) {
  return page(
    s,
    `const marks = () => document.querySelectorAll(".manuscript .rep, .manuscript .long-sentence").length;
    const t0 = performance.now();
    for (const label of ["powtórzenia", "długie zdania"]) {
      const b = [...document.querySelectorAll(".writing-tools button")].find((e) => e.textContent === label);
      if ((b.getAttribute("aria-pressed") === "true") !== ${on}) b.click();
    }
    await until(() => ${on} ? marks() > 0 : marks() === 0);
    document.body.offsetHeight;
    const ms = performance.now() - t0;
    return { ms, marks: marks(), editors: document.querySelectorAll(".manuscript .ProseMirror").length };`,
  );
}

// Repeats within the window and a sentence that grows long: the checks have work to do.
const TYPED = "Wieczorem nad rzeką było cicho, a rzeka niosła mgłę nad łąkami i mgła wolno podnosiła się ku wierzbom, ku drodze, ku domom ";

/** Keystrokes typed at the end of the last editor of the view, a few per script so that no call runs long on a busy machine. */
async function typeAtEnd(s, count) {
  await page(s, `${CARET_AT_END}
    return true;`);
  const handled = [];
  const frames = [];
  let marks = 0;
  for (let done = 0; done < count; done += 20) {
    const part = await page(
      s,
      `const editors = document.querySelectorAll(".manuscript .ProseMirror");
      const last = editors[editors.length - 1];
      await frame();
      ${typeKeys(TYPED, done, Math.min(count, done + 20))}
      return { handled, frames, marks: last.querySelectorAll(".rep, .long-sentence").length };`,
    );
    handled.push(...part.handled);
    frames.push(...part.frames);
    marks = part.marks;
  }
  return { handled, frames, marks };
}

function report(what, typing, targets) {
  console.log(`  ${what} (${typing.handled.length} keys; ${typing.marks} marks in the edited editor at the end)`);
  console.log(row("key to the edited text laid out, median", median(typing.handled), targets && 8));
  console.log(row("key to the edited text laid out, 99th percentile", pct(typing.handled, 0.99), targets && 16));
  console.log(row("frame interval while typing, median", median(typing.frames)));
  console.log(row("frame interval while typing, 99th percentile", pct(typing.frames, 0.99)));
}

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

for (const [project, name, title, label] of [
  [big, "Big", "Czterdzieści scen", "a chapter of 40 scenes"],
  [long, "Long", "Jedna długa scena", "one scene"],
]) {
  const app = await openProject(project, name, title);
  const { s } = app;
  try {
    const words = await s.run(`return [...document.querySelectorAll(".manuscript .doc")].reduce((n, d) => n + d.textContent.split(/\\s+/).filter(Boolean).length, 0);`);
    console.log(`big: ${label} (${words} words)`);
    const off = await typeAtEnd(s, 120);
    const on = await toggleBoth(s, true);
    console.log(row(`both checks switched on: ${on.marks} marks in ${on.editors} built editors`, on.ms));
    const typing = await typeAtEnd(s, 240);
    report("with both checks on", typing, true);
    report("with the checks off, for comparison", off, false);
  } finally {
    await app.stop();
  }
}
