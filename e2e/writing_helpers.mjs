// Driving the writing parts of the real app: typing, waiting for saves,
// answering message boxes, reading the project through the host's bridge.

export const q = JSON.stringify;

export async function has(s, css) {
  return s.run(`return document.querySelector(${q(css)}) !== null;`);
}

/** Clicks the first element matching css whose trimmed text is exactly text. */
export async function clickText(s, css, text) {
  await s.waitFor(`“${text}”`, () =>
    s.run(`const el = [...document.querySelectorAll(${q(css)})].find((e) => e.textContent.trim() === ${q(text)} && !e.disabled);
           if (!el) return false; el.click(); return true;`),
  );
}

export async function hostCall(s, cmd, args = {}) {
  const reply = JSON.parse(
    await s.run(`return await window.webkit.messageHandlers.kalamo.postMessage(${q(JSON.stringify({ cmd, args }))});`),
  );
  if ("err" in reply) throw new Error(reply.err);
  return reply.ok;
}

export const sql = (s, text, params = []) => hostCall(s, "db_query", { sql: text, params });

export const CTRL = "\uE009";
export const ENTER = "\uE007";

/** Presses keys: each entry a key, or [modifier, key]. */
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

/** Types text as keystrokes into whatever has the focus, a few dozen keys per request. */
export async function typeKeys(s, text) {
  const chars = [...text];
  for (let i = 0; i < chars.length; i += 40) await keys(s, ...chars.slice(i, i + 40));
}

export async function setWindowSize(s, width, height) {
  await s.cmd("POST", "/window/rect", { width, height });
  await s.waitFor(`a ${width}×${height} window`, () => s.run(`return window.innerWidth === ${width} && window.innerHeight === ${height};`));
}

export async function createNovel(s, title) {
  await s.waitFor("the title field", () => has(s, 'input[placeholder="Tytuł nowej powieści"]'));
  await s.type('input[placeholder="Tytuł nowej powieści"]', title);
  await s.click(".new-project button[type=submit]");
  await s.waitFor("the main window", async () => (await s.title()) === `${title} — Kalamo`);
  await s.waitFor("the tour", () => has(s, ".tour"));
  await clickText(s, ".tour button", "Pomiń");
  await s.waitFor("the tour to end", async () => !(await has(s, ".tour")));
}

export async function openFirstNovel(s) {
  await s.waitFor("the list", () => has(s, ".project-item"));
  await s.click(".project-item");
  await s.waitFor("the main window", () => has(s, ".main-window"));
}

/** Waits until the top bar says everything is written. */
export async function saved(s) {
  await s.waitFor("“zapisano”", async () => (await s.run(`return document.querySelector(".save-status")?.textContent ?? "";`)) === "zapisano");
}

/** The scene page's editor is loaded; a click at its end gives it the focus (the tour may have taken it). */
export async function editorReady(s) {
  await s.waitFor("the scene editor", () => has(s, ".manuscript .doc"));
  await s.run(`const doc = document.querySelector(".manuscript .doc"); doc.focus(); return true;`);
  await s.waitFor("the focus in the text", () => s.run(`return document.activeElement?.classList.contains("doc") ?? false;`));
}

/** Words and characters as the program counts them (words: runs of letters and digits joined by - or '). */
export function counts(plain) {
  const words = (plain.match(/[\p{L}\p{N}\p{M}]+(?:[-'’][\p{L}\p{N}\p{M}]+)*/gu) ?? []).length;
  return { words, chars: [...plain.replace(/\n/g, "")].length };
}

export function localDay(time = Date.now()) {
  const d = new Date(time);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export async function selectedScene(s) {
  return s.run(`return document.querySelector(".tree-row.selected")?.dataset.id ?? null;`);
}

export { answerMessageBox } from "./page.mjs";

export const exec = (s, statements) => hostCall(s, "db_exec", { statements });

/** The text of the scene page's editor, blocks joined by "|". */
export async function editorText(s) {
  return s.run(`return [...document.querySelectorAll(".manuscript .doc > *")].map((b) => b.textContent).join("|");`);
}

const CLOSE_QUESTION = `[role=dialog][aria-label="Co dalej następnym razem?"]`;

/** Reads the open novel again by closing it to the project list (leaving without a note when asked) and opening it. */
export async function reopenNovel(s) {
  await s.click(".project-name-button");
  await clickText(s, ".project-menu .menu-item", "Zamknij powieść (lista projektów)");
  await s.waitFor("the project list", async () => {
    if (await has(s, CLOSE_QUESTION)) await clickText(s, `${CLOSE_QUESTION} button`, "Zamknij bez notatki");
    return has(s, ".project-item");
  });
  await openFirstNovel(s);
}

/** Clicks a tree row by its shown title. */
export async function clickRow(s, title) {
  await clickText(s, ".tree-row .tree-title", title);
  await s.waitFor(`“${title}” selected`, () =>
    s.run(`return document.querySelector(".tree-row.selected .tree-title")?.textContent === ${q(title)};`),
  );
}

/** Drags one tree row over another at height r (0 top … 1 bottom) and drops it there. */
export async function dragRow(s, fromTitle, toTitle, r) {
  return s.run(`
    const row = (title) => [...document.querySelectorAll(".tree-row")].find((e) => e.querySelector(".tree-title")?.textContent === title);
    const from = row(${q(fromTitle)});
    const to = ${toTitle === null ? `document.querySelector(".tree-end")` : `row(${q(toTitle)})`};
    const data = new DataTransfer();
    const box = to.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, dataTransfer: data, clientX: box.left + 20, clientY: box.top + box.height * ${r} };
    from.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: data }));
    await new Promise((res) => requestAnimationFrame(res));
    const accepted = !to.dispatchEvent(new DragEvent("dragover", at));
    await new Promise((res) => requestAnimationFrame(res));
    if (accepted) to.dispatchEvent(new DragEvent("drop", at));
    from.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
    return accepted;`);
}

export async function treeTitles(s) {
  return s.run(`return [...document.querySelectorAll(".tree-row")].map((e) => (e.classList.contains("tree-scene") ? "  " : "") + e.querySelector(".tree-title").textContent);`);
}
