// Card views, relation map and plan board measured in the real app's web
// view (WebKitWebDriver under Xvfb): a list of 1 000 characters filtered key
// by key, the relation map of 150 characters and 400 relations drawn,
// dragged and panned, and the plan board of big drawn, dragged over and
// scrolled; once with WebKit compositing and once without (bench/compositing.mjs).
//
//   node bench/cards_view.mjs BINARY LIST.kalamo MAP.kalamo BIG.kalamo
// (bench/cards_view.sh prepares the three projects and the display).
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { compositingModes, frameTarget } from "./compositing.mjs";
import { median, msRow, pct } from "./figures.mjs";

const [binary, ...projects] = process.argv.slice(2);
if (!binary || projects.length !== 3) {
  console.error("usage: cards_view.mjs BINARY LIST.kalamo MAP.kalamo BIG.kalamo");
  process.exit(2);
}

for (const mode of compositingModes()) await measure(mode);

async function measure(mode) {
  const folders = freshFolders("kalamo-view-bench-");
  const { root } = folders;
  mkdirSync(join(root, "data", "projekty"), { recursive: true });
  projects.forEach((p, i) => copyFileSync(p, join(root, "data", "projekty", `bench${i}.kalamo`)));
  const { driver, base } = await startDriver(automationEnv(folders, {}, mode));

  const line = msRow(76);
  const row = (what, ms, max) => line(`${what} (${mode.name})`, ms, max && frameTarget(mode, max));

  const s = await Session.start(base, binary);
  try {
    await s.cmd("POST", "/timeouts", { script: 300000 });
    await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
    const page = (body) => s.run(`const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const until = async (test) => { while (!test()) await frame(); };
      ${body}`);
    const open = async (i) => {
      await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length === 3;`), 60000);
      await s.run(`localStorage.setItem("kalamo.tourDone", "1"); localStorage.setItem("kalamo.prefs", JSON.stringify({ greetOnOpen: false, showRight: false })); return true;`);
      const name = await s.run(`return [...document.querySelectorAll(".project-item .project-name")].map((e) => e.textContent);`);
      const wanted = ["Lista 1000 postaci", "Mapa 150 postaci", "Big"][i];
      if (!name.includes(wanted)) throw new Error(`no project ${wanted} in ${name}`);
      await s.run(`[...document.querySelectorAll(".project-item")].find((e) => e.textContent.includes(${JSON.stringify(wanted)})).click(); return true;`);
      await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window") !== null;`), 120000);
    };
    const toList = async () => {
      await s.run(`document.querySelector(".project-name-button").click(); return true;`);
      await s.run(`[...document.querySelectorAll(".project-menu .menu-item")].find((e) => e.textContent.startsWith("Zamknij powieść")).click(); return true;`);
    };
    const tab = (label) => s.run(`[...document.querySelectorAll(".view-tab")].find((e) => e.textContent === ${JSON.stringify(label)}).click(); return true;`);

    console.log(`== ${mode.name}: load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

    // 1. The card list of 1 000 characters, a name typed key by key.
    await open(0);
    await tab("Postacie");
    await s.waitFor("the list", () => s.run(`return document.querySelectorAll(".card-row").length > 0;`), 60000);
    const keys = await page(`
      const input = document.querySelector(".card-list-filter input");
      const body = document.querySelector(".card-list-body");
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const typed = "Małgorzata Wróblewska";
      const out = [];
      for (let round = 0; round < 3; round++) {
        for (let k = 0; k <= typed.length; k++) {
          const text = k === 0 ? "" : typed.slice(0, k);
          const committed = new Promise((resolve) => {
            const watch = new MutationObserver(() => {
              if (body.dataset.filter !== text) return;
              watch.disconnect();
              resolve();
            });
            watch.observe(body, { attributes: true, attributeFilter: ["data-filter"] });
          });
          const t0 = performance.now();
          setValue.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          if (body.dataset.filter !== text) await committed;
          body.offsetHeight;
          if (k > 0) out.push(performance.now() - t0);
          await frame();
        }
      }
      return out;`);
    console.log(`card list of 1 000 characters, filter typed key by key (${keys.length} keystrokes, until the list is filtered and laid out)`);
    console.log(row("median keystroke", median(keys)));
    console.log(row("95th percentile", pct(keys, 0.95), 16));
    await toList();

    // 2. The relation map: drawn, a node dragged, the background panned.
    await open(1);
    await tab("Postacie");
    await s.waitFor("the list", () => s.run(`return document.querySelectorAll(".card-row").length > 0;`), 60000);
    const map = await page(`
      const t0 = performance.now();
      document.querySelector('button[title="Mapa relacji postaci"]').click();
      await until(() => document.querySelectorAll(".relmap-node").length > 0);
      await frame();
      const shown = performance.now() - t0;
      const nodes = document.querySelectorAll(".relmap-node").length;
      const canvas = document.querySelector(".relmap-canvas");
      // Per move: from the event to the end of the frame callbacks that redraw the map (the map
      // draws on the next frame after a change, before this script's own callback), then the time between frames.
      const drag = async (x, y, steps) => {
        const opts = () => ({ bubbles: true, cancelable: true, pointerId: 1, clientX: x, clientY: y, button: 0, isPrimary: true });
        canvas.dispatchEvent(new PointerEvent("pointerdown", opts()));
        const handled = [], frames = [];
        await frame();
        let last = performance.now();
        for (let i = 0; i < steps; i++) {
          x += 6; y += 2;
          const t = performance.now();
          canvas.dispatchEvent(new PointerEvent("pointermove", opts()));
          await frame();
          canvas.getBoundingClientRect();
          const now = performance.now();
          handled.push(now - t);
          frames.push(now - last);
          last = now;
        }
        canvas.dispatchEvent(new PointerEvent("pointerup", opts()));
        await frame();
        return { handled, frames };
      };
      window.__drag = drag;
      // A node grabbed where it is drawn (its focusable stand-in lies over it).
      const r = document.querySelectorAll(".relmap-node")[3].getBoundingClientRect();
      const node = await drag(r.left + r.width / 2, r.top + r.height / 2, 60);
      return { shown, nodes, node };`);
    map.pan = await page(`
      const nodes = [...document.querySelectorAll(".relmap-node")].map((e) => e.getBoundingClientRect());
      const box = document.querySelector(".relmap-canvas").getBoundingClientRect();
      // The background: a point of the canvas away from every node.
      let at = null;
      for (let y = box.top + 10; !at && y < box.bottom; y += 7)
        for (let x = box.left + 10; !at && x < box.right; x += 7)
          if (!nodes.some((n) => x >= n.left - 2 && x <= n.right + 2 && y >= n.top - 2 && y <= n.bottom + 2)) at = { x, y };
      return await window.__drag(at.x, at.y, 60);`);
    console.log(`relation map: ${map.nodes} nodes`);
    console.log(row("switched on, laid out and drawn", map.shown, 300));
    console.log(row("dragging a node: move to changed drawing, median", median(map.node.handled)));
    console.log(row("dragging a node: move to changed drawing, 95th percentile", pct(map.node.handled, 0.95), 16));
    console.log(row("dragging a node: frame interval, median", median(map.node.frames)));
    console.log(row("panning: move to changed drawing, median", median(map.pan.handled)));
    console.log(row("panning: move to changed drawing, 95th percentile", pct(map.pan.handled, 0.95), 16));
    console.log(row("panning: frame interval, median", median(map.pan.frames)));
    await toList();

    // 3. The plan board of big: drawn, a card dragged over the others.
    await open(2);
    await s.run(`localStorage.setItem("kalamo.planMode", "karty"); return true;`);
    const board = await page(`
      const t0 = performance.now();
      [...document.querySelectorAll(".view-tab")].find((e) => e.textContent === "Plan").click();
      await until(() => document.querySelectorAll(".scene-card").length > 0);
      await frame();
      const shown = performance.now() - t0;
      const cards = [...document.querySelectorAll(".scene-card")];
      const data = new DataTransfer();
      cards[0].dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: data }));
      await frame();
      const handled = [], frames = [];
      let last = performance.now();
      for (let i = 1; i < cards.length; i++) {
        const r = cards[i].getBoundingClientRect();
        const t = performance.now();
        cards[i].dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + r.width * (i % 2 ? 0.25 : 0.75), clientY: r.top + 5 }));
        cards[i].getBoundingClientRect();
        handled.push(performance.now() - t);
        await frame();
        const now = performance.now();
        frames.push(now - last);
        last = now;
      }
      cards[0].dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
      return { shown, cards: cards.length, handled, frames };`);
    // Scrolling through the whole board, chapters drawn as they come near and dropped as they go far; then back up.
    const scroll = async (down) =>
      page(`
      const pane = document.querySelector(".centre");
      const out = [];
      let last = performance.now();
      while (${down} ? pane.scrollTop + pane.clientHeight < pane.scrollHeight - 2 : pane.scrollTop > 0) {
        pane.scrollTop += ${down} ? 120 : -120;
        await frame();
        const now = performance.now();
        out.push(now - last);
        last = now;
      }
      return out;`);
    board.scrolled = await scroll(true);
    board.back = await scroll(false);
    board.all = await s.run(`return document.querySelectorAll(".scene-card").length;`);
    console.log(`plan board of big: ${board.cards} scene cards drawn at first, ${board.all} in the page after scrolling to the end and back (far chapters leave it)`);
    console.log(row("drawn after the switch to the plan view", board.shown, 300));
    console.log(row("dragging over the cards: work per dragover, median", median(board.handled)));
    console.log(row("dragging over the cards: work per dragover, 95th percentile", pct(board.handled, 0.95), 16.7));
    console.log(row("dragging over the cards: frame interval, median", median(board.frames)));
    console.log(row("scrolling to the end: frame interval, median", median(board.scrolled)));
    console.log(row("scrolling to the end: frame interval, 95th percentile", pct(board.scrolled, 0.95), 16.7));
    console.log(row("scrolling back up: frame interval, median", median(board.back)));
    console.log(row("scrolling back up: frame interval, 95th percentile", pct(board.back, 0.95), 16.7));
  } finally {
    await s.end();
    driver.kill();
    rmSync(root, { recursive: true, force: true });
  }
}
