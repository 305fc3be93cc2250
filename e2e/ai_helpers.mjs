// Driving the AI assistant in the real app: the local stand-in service as
// its server, the key in the private keyring of the test session, the cost
// box answered, the page's message boxes and console recorded, and a search
// of the test's folders for a secret.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { clickText, createNovel, has, pressKeyIn, q, setWindowSize } from "./page.mjs";
import { startStandin } from "../ui/test/ai_standin.mjs";

export { startStandin, textAnswer, jsonAnswer, httpError, dropAfter, stall } from "../ui/test/ai_standin.mjs";

export const TEST_KEY = "sk-ant-test";
const KEY_ATTRS = ["service", "pl.kalamo.Kalamo.test", "username", "anthropic-api-key"];

/**
 * Puts a key into the session's keyring where the app (with a data folder of
 * its own) looks for it: the app searches under its own schema name too.
 */
export function storeKey(key = TEST_KEY) {
  execFileSync("secret-tool", ["store", "--label=Kalamo (test)", ...KEY_ATTRS, "xdg:schema", "pl.kalamo.Kalamo"], { input: key });
}

/** The stored key, or null. */
export function storedKey() {
  try {
    return execFileSync("secret-tool", ["lookup", ...KEY_ATTRS]).toString();
  } catch {
    return null; // secret-tool answers 1 when there is none
  }
}

/** The keyring is the test session's, shared by every journey: each starts without a key. */
export function clearKey() {
  try {
    execFileSync("secret-tool", ["clear", ...KEY_ATTRS]);
  } catch {
    /* nothing stored */
  }
}

/**
 * Runs `body` on a new novel in an app that talks to a fresh stand-in
 * service with a stored key; the stand-in is closed and the key cleared
 * afterwards, whatever happens.
 */
export async function withAiNovel(t, title, body) {
  clearKey();
  storeKey();
  const standin = await startStandin();
  try {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await useStandin(s, standin);
    await createNovel(s, title);
    return await body(s, standin);
  } finally {
    await standin.close();
    clearKey();
  }
}

/** The AI settings as the page stores them. */
export async function storedAiSettings(s) {
  return JSON.parse((await s.run(`return localStorage.getItem("kalamo.ai");`)) ?? "{}");
}

/**
 * Merges changes into the stored AI settings and reloads the page, so the
 * program reads them as it starts. Call it on the project list.
 */
export async function setAiSettings(s, changes) {
  await s.run(`const now = JSON.parse(localStorage.getItem("kalamo.ai") ?? "{}");
    localStorage.setItem("kalamo.ai", JSON.stringify({ ...now, ...${q(changes)} })); return true;`);
  await s.cmd("POST", "/refresh", {});
  await s.waitFor("the project list again", () =>
    s.run(`return document.querySelector('input[placeholder="Tytuł nowej powieści"], .project-item') !== null;`),
  );
  await recordPage(s);
}

/** Points the app at the stand-in service (and the tour is taken as done). */
export async function useStandin(s, standin, changes = {}) {
  await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
  await setAiSettings(s, { baseURL: standin.url, ...changes });
}

/**
 * Records from now on what the page asks the platform's message boxes
 * (window.__boxes) and prints to its console (window.__console).
 */
export async function recordPage(s) {
  await s.run(`if (window.__boxes) return true;
    window.__boxes = [];
    window.__console = [];
    const handler = window.webkit.messageHandlers.kalamoPlatform;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      try {
        const m = JSON.parse(message);
        if (m.op === "messageBox") window.__boxes.push(m.options);
      } catch { /* not ours to judge */ }
      return post(message);
    };
    for (const level of ["log", "info", "warn", "error", "debug"]) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        window.__console.push(args.map((a) => { try { return typeof a === "string" ? a : JSON.stringify(a) ?? String(a); } catch { return String(a); } }).join(" "));
        original(...args);
      };
    }
    return true;`);
}

/** The message boxes the page has asked for since recordPage: { title, message, buttons }. */
export async function boxes(s) {
  return s.run(`return window.__boxes ?? [];`);
}

export async function pageConsole(s) {
  return s.run(`return window.__console ?? [];`);
}

/** The shown windows with this exact title. */
function windowsTitled(title) {
  const pattern = "^" + title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "$";
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim()
      .split(/\s+/)
      .filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when none is found
  }
}

/**
 * Answers the box with its first button (Enter) or closes it (Escape: its
 * cancel button), and waits until it is gone. The key goes to the box's own
 * window; it is pressed again only when the box is still there a good while
 * later (a press that came before the box could take it), since a second
 * press after the box has gone would reach the main window.
 */
export async function answerBox(s, title, accept) {
  const [id] = await s.waitFor(`the message box “${title}”`, () => {
    const ids = windowsTitled(title);
    return ids.length > 0 ? ids : null;
  });
  let pressedAt = 0;
  await s.waitFor(`the message box “${title}” answered`, () => {
    if (!windowsTitled(title).includes(id)) return true;
    if (Date.now() - pressedAt > 3000) {
      try {
        pressKeyIn(id, accept ? "Return" : "Escape");
      } catch {
        /* not ready or gone: looked at again */
      }
      pressedAt = Date.now();
    }
    return false;
  });
}

/** "Tak, wyślij" or "Anuluj" in the box that asks for the cost of an AI operation. */
export const answerCostBox = (s, accept = true) => answerBox(s, "Koszt operacji AI", accept);

/** Opens the project menu and chooses an entry (once the main window has settled, so its first steps do not close the menu). */
export async function menu(s, entry) {
  await s.waitFor("the main window to settle", () => has(s, ".main-window[data-settled]"));
  await s.click(".project-name-button");
  await clickText(s, ".project-menu .menu-item", entry);
}

const CLOSE_QUESTION = `[role=dialog][aria-label="Co dalej następnym razem?"]`;

/** Closes the novel to the project list, leaving without a note when the close question comes. */
export async function closeNovel(s) {
  await menu(s, "Zamknij powieść (lista projektów)");
  await s.waitFor("the project list", async () => {
    if (await has(s, CLOSE_QUESTION)) await clickText(s, `${CLOSE_QUESTION} button`, "Zamknij bez notatki");
    return has(s, 'input[placeholder="Tytuł nowej powieści"]');
  });
}

export async function openAiSettings(s) {
  await menu(s, "Ustawienia AI…");
  await s.waitFor("the AI settings", () =>
    s.run(`return [...document.querySelectorAll(".dialog-head h2")].some((h) => h.textContent.trim() === "Ustawienia AI");`),
  );
}

export async function showRightPanel(s) {
  if (!(await has(s, ".right-panel"))) await s.click('button[title="Panel prawy"]');
  await s.waitFor("the right panel", () => has(s, ".right-panel"));
}

/** Shows a tab of the right panel by its label ("✦ AI", "Uwagi"). */
export async function rightTab(s, label) {
  await showRightPanel(s);
  await clickText(s, ".right-tab", label);
  await s.waitFor(`the tab “${label}”`, () =>
    s.run(`return document.querySelector(".right-tab.current")?.textContent.trim() === ${q(label)};`),
  );
}

/** Files under dir (recursively) whose bytes hold text, in UTF-8 or UTF-16 (the web view's storage). */
export function filesHolding(dir, text) {
  const needles = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const found = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const path = join(d, name);
      let st;
      try {
        st = statSync(path);
      } catch {
        continue; // gone meanwhile (a journal, a socket)
      }
      if (st.isDirectory()) walk(path);
      else if (st.isFile() && needles.some((n) => readFileSync(path).includes(n))) found.push(path);
    }
  };
  walk(dir);
  return found;
}
