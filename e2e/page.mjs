// Helpers for journeys that drive the main window: finding and clicking by
// text, the host bridge, window sizes, the platform's message boxes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";

export const q = JSON.stringify;

export const KEY = { enter: "\uE007", ctrl: "\uE009", esc: "\uE00C", del: "\uE017", tab: "\uE004" };

export async function has(s, css) {
  return s.run(`return document.querySelector(${q(css)}) !== null;`);
}

export async function waitGone(s, what, css) {
  await s.waitFor(what, async () => !(await has(s, css)));
}

/** Clicks the first element matching css whose text (trimmed) is exactly text. */
export async function clickText(s, css, text) {
  await s.waitFor(`“${text}”`, () =>
    s.run(`const el = [...document.querySelectorAll(${q(css)})].find((e) => e.textContent.trim() === ${q(text)} && !e.disabled);
           if (!el) return false; el.click(); return true;`),
  );
}

/** The texts of the elements matching css, trimmed. */
export async function texts(s, css) {
  return s.run(`return [...document.querySelectorAll(${q(css)})].map((e) => e.textContent.trim());`);
}

/** Runs a host command through the page's bridge. */
export async function hostCall(s, cmd, args = {}) {
  const reply = JSON.parse(
    await s.run(`return await window.webkit.messageHandlers.kalamo.postMessage(${q(JSON.stringify({ cmd, args }))});`),
  );
  if ("err" in reply) throw new Error(reply.err);
  return reply.ok;
}

export const query = (s, sql, params = []) => hostCall(s, "db_query", { sql, params });

export async function setWindowSize(s, width, height) {
  await s.cmd("POST", "/window/rect", { width, height });
  await s.waitFor(`a ${width}×${height} window`, () => s.run(`return window.innerWidth === ${width} && window.innerHeight === ${height};`));
}

/** Presses keys on the focused element; each entry a key, or [modifier, key]. */
export async function keys(s, ...sequence) {
  const actions = [];
  for (const k of sequence) {
    const [mod, key] = Array.isArray(k) ? k : [null, k];
    if (mod) actions.push({ type: "keyDown", value: mod });
    actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    if (mod) actions.push({ type: "keyUp", value: mod });
  }
  await s.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

/** Answers the platform's message box with its first (default) button. */
export async function answerMessageBox(s, title) {
  const id = await s.waitFor(`the message box “${title}”`, () => {
    try {
      const pattern = "^" + title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "$";
      return execFileSync("xdotool", ["search", "--name", pattern]).toString().trim().split(/\s+/)[0];
    } catch {
      return null;
    }
  });
  pressKeyIn(id, "Return");
}

/**
 * Presses a key in a native window through XTEST, press and release alike.
 * With `key --window` on a focused window the release goes to the window the
 * press has just closed, fails, and leaves the key held on the X server,
 * whose repeats then answer the boxes that come later.
 */
export function pressKeyIn(id, key) {
  execFileSync("xdotool", ["windowfocus", "--sync", String(id)]);
  execFileSync("xdotool", ["key", key]);
}

/** The one project file in the journey's data folder. */
export function projectFile(t) {
  const dir = join(t.folders.data, "projekty");
  const [file] = readdirSync(dir).filter((f) => f.endsWith(".kalamo"));
  return join(dir, file);
}

/** Reads the project file of a closed app with the sqlite3 shell, as any other program would. */
export function fileQuery(t, sql) {
  return JSON.parse(execFileSync("sqlite3", ["-json", "-readonly", projectFile(t), sql]).toString() || "[]");
}

/** Creates a novel from the project list, with the first-run tour already done. */
export async function createNovel(s, title) {
  await s.waitFor("the title field", () => has(s, 'input[placeholder="Tytuł nowej powieści"]'));
  await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
  await s.type('input[placeholder="Tytuł nowej powieści"]', title);
  await s.click(".new-project button[type=submit]");
  await s.waitFor("the main window", async () => (await s.title()) === `${title} — Kalamo`);
}

/** Opens a novel from the project list by its title. */
export async function openNovel(s, title) {
  await clickText(s, ".project-item .project-name", title);
  await s.waitFor("the main window", async () => (await s.title()) === `${title} — Kalamo`);
}

/** Nothing in the window scrolls sideways, and no button or label of the given parts is clipped or overlaps another. */
export async function assertTidy(s, where, css) {
  const problems = await s.run(`
    const out = [];
    if (document.documentElement.scrollWidth > window.innerWidth) out.push("the page scrolls sideways");
    const boxes = [...document.querySelectorAll(${q(css)})].filter((e) => e.offsetParent !== null || e instanceof SVGElement);
    for (const e of boxes) {
      if (e.scrollWidth > e.clientWidth + 1) out.push("clipped: " + e.textContent.trim());
    }
    const rects = boxes.map((e) => [e, e.getBoundingClientRect()]);
    for (let i = 0; i < rects.length; i++)
      for (let j = i + 1; j < rects.length; j++) {
        const [a, ra] = rects[i], [b, rb] = rects[j];
        if (a.contains(b) || b.contains(a)) continue;
        const overlap = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 1 && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 1;
        if (overlap) out.push("overlap: " + a.textContent.trim() + " / " + b.textContent.trim());
      }
    return out;`);
  assert.deepEqual(problems, [], `${where}: ${problems.join("; ")}`);
}

/** Puts the caret into the scene page's editor at an offset of the first text of a block (0-based). */
export async function caretAt(s, block, offset) {
  await s.run(`const doc = document.querySelector(".manuscript .doc");
    doc.focus();
    const node = document.createTreeWalker(doc.children[${block}], NodeFilter.SHOW_TEXT).nextNode();
    const range = document.createRange();
    range.setStart(node, ${offset});
    range.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`);
}

/** Opens "Organizuj scenę" under the scene's title, presses one of its buttons and confirms the question titled `title`. */
export async function organiseScene(s, button, title) {
  if (!(await s.run(`return document.querySelector(".scene-actions")?.open ?? false;`))) {
    await clickText(s, ".scene-actions summary", "Organizuj scenę");
  }
  await clickText(s, ".scene-actions button", button);
  await answerMessageBox(s, title);
}
