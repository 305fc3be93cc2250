// The timeline measured in the real app's web view (WebKitWebDriver under
// Xvfb) over series: drawn after the switch to the plan view, scrolled from
// top to bottom, a row dragged over rows while the list scrolls, and drops
// that move a scene in story time, with the statements each drop sends.
//
//   node bench/timeline_view.mjs BINARY SERIES.kalamo
// (bench/timeline_view.sh prepares the project and the display).
import { rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, startDriver } from "../e2e/app_driver.mjs";
import { median, msRow, pct } from "./figures.mjs";
import { foldersWith, quietApp } from "./import_app.mjs";
import { page } from "./page_script.mjs";

const [binary, project] = process.argv.slice(2);
if (!binary || !project) {
  console.error("usage: timeline_view.mjs BINARY SERIES.kalamo");
  process.exit(2);
}

const folders = foldersWith("kalamo-timeline-bench-", project);
const { driver, base } = await startDriver(automationEnv(folders));

const row = msRow(62);
const spread = (label, v, max) => [
  row(`${label}, median`, median(v)),
  row(`${label}, 99th percentile`, pct(v, 0.99), max),
  row(`${label}, worst`, Math.max(...v)),
];

const s = await Session.start(base, binary);
try {
  await quietApp(s, ".project-item");
  // The plan mode is read as the page starts, hence the reload.
  await s.run(`localStorage.setItem("kalamo.planMode", "czas"); localStorage.setItem("kalamo.timelineCols", "postacie"); return true;`);
  await s.cmd("POST", "/refresh", {});
  await s.waitFor("the project list again", () => s.run(`return document.querySelector(".project-item") !== null;`), 60000);
  await s.run(`document.querySelector(".project-item").click(); return true;`);
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 180000);
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

  const shown = await page(
    s,
    `const t0 = performance.now();
    [...document.querySelectorAll(".view-tab")].find((e) => e.textContent === "Plan").click();
    await until(() => document.querySelector(".tl-row"));
    document.querySelector(".timeline").getBoundingClientRect();
    await frame();
    return { ms: performance.now() - t0, rows: Number(document.querySelector(".timeline").getAttribute("aria-rowcount")) - 1,
             columns: document.querySelectorAll(".tl-colhead").length, drawn: document.querySelectorAll(".tl-row").length };`,
  );
  console.log(`timeline of series: ${shown.rows} scenes, ${shown.columns} character columns, ${shown.drawn} rows drawn at a time`);
  console.log(row("drawn after the switch to the plan view", shown.ms));

  // What a frame costs on this machine with nothing to do: the floor the figures below stand on.
  const idle = await page(
    s,
    `const out = [];
    await frame();
    let last = performance.now();
    for (let i = 0; i < 120; i++) {
      await frame();
      const now = performance.now();
      out.push(now - last);
      last = now;
    }
    return out;`,
  );
  console.log("idle page, nothing changing (the machine's own frame)");
  for (const line of spread("frame interval", idle)) console.log(line);

  // Top to bottom, five rows a frame, in calls of a hundred frames (a call to the page has a time limit).
  const scrolled = [];
  for (;;) {
    const part = await page(
      s,
      `const pane = document.querySelector(".timeline");
      const out = [];
      await frame();
      let last = performance.now();
      for (let i = 0; i < 100 && pane.scrollTop + pane.clientHeight < pane.scrollHeight - 2; i++) {
        pane.scrollTop += 160;
        await frame();
        const now = performance.now();
        out.push(now - last);
        last = now;
      }
      return out;`,
    );
    if (part.length === 0) break;
    scrolled.push(...part);
  }
  console.log(`scrolling top to bottom, 160 px a frame (${scrolled.length} frames)`);
  for (const line of spread("frame interval", scrolled, 16.7)) console.log(line);

  // A row dragged over the rows while the list scrolls under it, one row a frame, upward.
  const drag = (body) =>
    page(
      s,
      `const pane = document.querySelector(".timeline");
      const box = pane.getBoundingClientRect();
      const x = box.left + 300;
      ${body}`,
    );
  await drag(`window.__data = new DataTransfer();
    window.__source = document.querySelector(".tl-row:last-child");
    window.__source.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: window.__data }));
    await frame(); return true;`);
  const dragged = { handled: [], frames: [] };
  for (let part = 0; part < 6; part++) {
    const got = await drag(`const data = window.__data;
      const handled = [], frames = [];
      let last = performance.now();
      for (let i = 0; i < 100; i++) {
        pane.scrollTop -= 32;
        const y = box.top + box.height / 2 + (i % 2 ? 8 : -8);
        const over = document.elementFromPoint(x, y)?.closest(".tl-row");
        const t = performance.now();
        if (over) over.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data, clientX: x, clientY: y }));
        pane.getBoundingClientRect();
        handled.push(performance.now() - t);
        await frame();
        const now = performance.now();
        frames.push(now - last);
        last = now;
      }
      return { handled, frames };`);
    dragged.handled.push(...got.handled);
    dragged.frames.push(...got.frames);
  }
  dragged.left = await drag(`window.__source.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: window.__data }));
    await frame();
    return document.querySelectorAll(".tl-row.dragging, .tl-row.drop-before, .tl-row.drop-after").length;`);
  if (dragged.left !== 0) throw new Error("the drag left marks behind");
  console.log(`dragging a row over rows while the list scrolls (${dragged.frames.length} frames)`);
  for (const line of spread("work per dragover", dragged.handled)) console.log(line);
  for (const line of spread("frame interval", dragged.frames, 16.7)) console.log(line);

  // Drops in the middle of the book: a row three rows up, until it is drawn in its new place.
  const drops = await page(
    s,
    `const pane = document.querySelector(".timeline");
    pane.scrollTop = pane.scrollHeight / 2;
    await frame(); await frame(); await frame();
    const handler = window.webkit.messageHandlers.kalamo;
    (window.__heldHandlers ??= []).push(handler);
    const post = handler.postMessage.bind(handler);
    let sent = [];
    handler.postMessage = (message) => {
      const { cmd, args } = JSON.parse(message);
      if (cmd === "db_exec") sent.push(...args.statements.map((st) => st.sql));
      return post(message);
    };
    const out = [];
    for (let round = 0; round < 12; round++) {
      const rows = [...document.querySelectorAll(".tl-row")].sort((a, b) => a.offsetTop - b.offsetTop);
      const mid = Math.floor(rows.length / 2);
      const source = rows[mid], target = rows[mid - 3];
      const wanted = target.offsetTop;
      const box = target.getBoundingClientRect();
      const data = new DataTransfer();
      const at = { clientX: box.left + 300, clientY: box.top + 4 };
      source.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: data }));
      await frame();
      target.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data, ...at }));
      await frame();
      sent = [];
      const id = source.dataset.id;
      const t0 = performance.now();
      target.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data, ...at }));
      source.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
      await until(() => document.querySelector('.tl-row[data-id="' + id + '"]')?.offsetTop === wanted);
      pane.getBoundingClientRect();
      await frame();
      out.push({ ms: performance.now() - t0, statements: sent });
    }
    handler.postMessage = post;
    return out;`,
  );
  console.log(`drops three rows up in story time (${drops.length} drops)`);
  console.log(row("drop to the re-sorted rows painted, median", median(drops.map((d) => d.ms))));
  console.log(row("drop to the re-sorted rows painted, worst", Math.max(...drops.map((d) => d.ms))));
  const batches = new Set(drops.map((d) => d.statements.join(" | ")));
  console.log(`  statements of a drop's batch (${[...batches].length} shape${batches.size === 1 ? "" : "s"}):`);
  for (const b of batches) console.log(`    ${b}`);
} finally {
  await s.end();
  driver.kill();
  rmSync(folders.root, { recursive: true, force: true });
}
