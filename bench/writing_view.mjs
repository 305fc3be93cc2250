// The manuscript view, scene saves and the novel tree measured in the real
// app's web view (WebKitWebDriver under Xvfb):
// - a chapter of 40 scenes (about 20 000 words) opened in the manuscript view;
// - keystrokes at the end of that chapter: from the key to the edited text
//   laid out, and the interval between painted frames while typing;
// - scene saves (reads, batch, state update), on disk and on tmpfs;
// - the tree of series (2 400 scenes) drawn, and scrolled frame by frame.
//
//   node bench/writing_view.mjs BINARY BIG.kalamo SERIES.kalamo
// (bench/writing_view.sh prepares the projects and the display).
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { openListed } from "./import_app.mjs";
import { CARET_AT_END, page, typeKeys } from "./page_script.mjs";

const [binary, big, series] = process.argv.slice(2);
if (!binary || !big || !series) {
  console.error("usage: writing_view.mjs BINARY BIG.kalamo SERIES.kalamo");
  process.exit(2);
}

const row = msRow(60);

/** Starts the app on a fresh data folder (under base, when given) holding the given projects. */
async function startApp(projects, base) {
  const folders = freshFolders("kalamo-writing-bench-", base);
  const { root } = folders;
  mkdirSync(join(root, "data", "projekty"), { recursive: true });
  const paths = projects.map((p, i) => {
    const to = join(root, "data", "projekty", `bench${i}.kalamo`);
    copyFileSync(p, to);
    return to;
  });
  const { driver, base: url } = await startDriver(automationEnv(folders));
  const s = await Session.start(url, binary);
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  return {
    s,
    paths,
    async stop() {
      await s.end();
      driver.kill();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Opens a project from the list with the tour and greeting off, the given node selected and the panels as asked. */
async function open(s, path, name, selected, prefs) {
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length > 0;`), 60000);
  await s.run(`localStorage.setItem("kalamo.tourDone", "1");
    localStorage.setItem("kalamo.prefs", ${JSON.stringify(JSON.stringify({ greetOnOpen: false, ...prefs }))});
    ${selected ? `localStorage.setItem(${JSON.stringify("kalamo.selected." + path)}, ${JSON.stringify(selected)});` : ""}
    return true;`);
  await openListed(s, name);
}

async function toList(s) {
  await s.run(`document.querySelector(".project-name-button").click(); return true;`);
  await s.run(`[...document.querySelectorAll(".project-menu .menu-item")].find((e) => e.textContent.startsWith("Zamknij powieść")).click(); return true;`);
}

/** Scene saves: a letter typed at the end, then the timing of the save it caused. */
async function timeSaves(s, count) {
  return page(
    s,
    `const out = [];
    for (let i = 0; i < ${count}; i++) {
      performance.clearMeasures("kalamo:scene-save");
      document.execCommand("insertText", false, i % 5 === 4 ? " " : "x");
      await until(() => performance.getEntriesByName("kalamo:scene-save").length > 0);
      const m = performance.getEntriesByName("kalamo:scene-save")[0];
      out.push({ total: m.duration, ...m.detail });
      await until(() => document.querySelector(".save-status")?.textContent === "zapisano");
    }
    return out;`,
  );
}

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

// ---- big: the chapter of 40 scenes ----
{
  const app = await startApp([big]);
  const { s } = app;
  try {
    await open(s, app.paths[0], "Big", null, { showRight: false, showLeft: true });
    await s.waitFor("the tree", () => s.run(`return document.querySelectorAll(".tree-row").length > 0;`), 60000);
    const opened = await page(
      s,
      `const rows = () => [...document.querySelectorAll(".tree-row")];
      const chapter = rows().find((r) => r.querySelector(".tree-title")?.textContent === "Czterdzieści scen");
      // Folded, the chapter leaves room in the tree for the scenes after it.
      if (chapter.querySelector(".tree-toggle").textContent === "▼") chapter.querySelector(".tree-toggle").click();
      await frame();
      const other = rows().find((r) => r.classList.contains("tree-scene"));
      const out = [], top = [];
      for (let round = 0; round < 6; round++) {
        other.click();
        await until(() => document.querySelectorAll(".manuscript .ProseMirror").length === 1);
        await frame();
        const t0 = performance.now();
        chapter.click();
        // The top of the chapter on the screen: its title and first scene drawn.
        await until(() => document.querySelector(".part-title") && document.querySelector(".manuscript .doc"));
        document.body.offsetHeight;
        await frame();
        top.push(performance.now() - t0);
        // Every scene read and shown: as an editor near the window, as still text further away.
        await until(() => document.querySelectorAll(".manuscript .doc").length === 40 && !document.querySelector(".doc-loading"));
        document.body.offsetHeight;
        await frame();
        out.push(performance.now() - t0);
      }
      const live = document.querySelectorAll(".manuscript .ProseMirror").length;
      const words = [...document.querySelectorAll(".manuscript .doc")].reduce((n, d) => n + d.textContent.split(/\\s+/).filter(Boolean).length, 0);
      return { top, times: out, live, words };`,
    );
    console.log(`big: a chapter of 40 scenes (${opened.words} words) in the manuscript view`);
    console.log(row("opened: its top drawn (title and first scenes), median", median(opened.top), 300));
    console.log(row("opened: all 40 scenes read and shown, median", median(opened.times)));
    console.log(row("all 40 shown, slowest of 6", Math.max(...opened.times)));
    console.log(`  editors built at once (near the window): ${opened.live} of 40; the others as they come near`);

    const typing = await page(
      s,
      `${CARET_AT_END}
      ${typeKeys("Wieczorem nad rzeką zrobiło się cicho i chłodno, a mgła wolno podnosiła się z łąk. ", 0, 240)}
      return { handled, frames, tail: last.textContent.slice(-40) };`,
    );
    console.log(`keystrokes at the end of the chapter (240 keys; text now ends “…${typing.tail.slice(-24)}”)`);
    console.log(row("key to the edited text laid out, median", median(typing.handled), 8));
    console.log(row("key to the edited text laid out, 99th percentile", pct(typing.handled, 0.99), 16));
    console.log(row("frame interval while typing, median", median(typing.frames)));
    console.log(row("frame interval while typing, 99th percentile", pct(typing.frames, 0.99)));

    const saves = await timeSaves(s, 20);
    console.log(`scene saves on disk (${saves.length}; the batch includes the commit's flush to disk)`);
    console.log(row("save without the batch (reads and state update), median", median(saves.map((x) => x.total - x.batch)), 10));
    console.log(row("reads, median", median(saves.map((x) => x.read))));
    console.log(row("batch (one db_exec with its disk flush), median", median(saves.map((x) => x.batch))));
    console.log(row("whole save, median", median(saves.map((x) => x.total))));
    await toList(s);
  } finally {
    await app.stop();
  }
}

// ---- big on tmpfs: the same saves where the flush costs nothing ----
if (existsSync("/dev/shm")) {
  const app = await startApp([big], "/dev/shm");
  const { s } = app;
  try {
    await open(s, app.paths[0], "Big", null, { showRight: false, showLeft: true });
    await s.waitFor("the scene", () => s.run(`return document.querySelectorAll(".manuscript .ProseMirror").length > 0 || document.querySelector(".manuscript-empty") !== null;`), 60000);
    await page(
      s,
      `if (!document.querySelector(".manuscript .ProseMirror")) {
        [...document.querySelectorAll(".tree-row.tree-scene")][0].click();
        await until(() => document.querySelector(".manuscript .ProseMirror"));
      }
      const ed = document.querySelector(".manuscript .ProseMirror");
      ed.focus();
      const range = document.createRange(); range.selectNodeContents(ed); range.collapse(false);
      getSelection().removeAllRanges(); getSelection().addRange(range);
      return true;`,
    );
    const saves = await timeSaves(s, 20);
    console.log(`scene saves on tmpfs (${saves.length}; no cost of flushing to disk)`);
    console.log(row("whole save, median", median(saves.map((x) => x.total)), 10));
    console.log(row("batch, median", median(saves.map((x) => x.batch))));
  } finally {
    await app.stop();
  }
}

// ---- series: the tree of 2 400 scenes ----
{
  const app = await startApp([series]);
  const { s } = app;
  try {
    await open(s, app.paths[0], "Series", null, { showRight: false, showLeft: true });
    const fullTree = `document.querySelectorAll(".tree-row").length > 0 && document.querySelector(".tree-body").scrollHeight > 2400 * 28`;
    await s.waitFor("the tree", () => s.run(`return ${fullTree};`), 120000);
    const tree = await page(
      s,
      `const toggle = () => document.querySelector('[title="Panel lewy"]').click();
      const draws = [];
      for (let round = 0; round < 5; round++) {
        toggle();
        await until(() => !document.querySelector(".tree-panel"));
        await frame();
        const t0 = performance.now();
        toggle();
        await until(() => ${fullTree});
        document.body.offsetHeight;
        await frame();
        draws.push(performance.now() - t0);
      }
      const rows = Math.round(document.querySelector(".tree-body").scrollHeight / 28);
      const drawn = document.querySelectorAll(".tree-row").length;
      const body = document.querySelector(".tree-body");
      const frames = [];
      let before = performance.now();
      for (let i = 0; i < 240 && body.scrollTop + body.clientHeight < body.scrollHeight; i++) {
        body.scrollTop += 60;
        await frame();
        const now = performance.now();
        frames.push(now - before);
        before = now;
      }
      return { draws, rows, drawn, frames };`,
    );
    const dropped = tree.frames.filter((f) => f > 16.7 * 1.5).length;
    console.log(`series: the tree of ${tree.rows} rows (${tree.drawn} drawn at a time)`);
    console.log(row("drawn after the left panel is shown, median", median(tree.draws), 100));
    console.log(row("drawn, slowest of 5", Math.max(...tree.draws)));
    console.log(row("scrolling 60 px a frame: frame interval, median", median(tree.frames)));
    console.log(row("scrolling: frame interval, 99th percentile", pct(tree.frames, 0.99)));
    console.log(`  scrolling: ${dropped} of ${tree.frames.length} frames late by half a frame or more`);
  } finally {
    await app.stop();
  }
}
