// The app as the benchmarks start it: tour and greetings off, a project opened
// from the list, and every host command the page sends recorded with its
// times and request size.
import { copyFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { freshFolders } from "../e2e/app_driver.mjs";

/** Fresh folders (see freshFolders) whose project folder holds a copy of the project as bench.kalamo; `path` is that copy. */
export function foldersWith(prefix, project) {
  const folders = freshFolders(prefix);
  const dir = join(folders.root, "data", "projekty");
  mkdirSync(dir, { recursive: true });
  const path = join(dir, "bench.kalamo");
  copyFileSync(project, path);
  return { ...folders, path };
}

/**
 * Prepares a freshly started app: long script timeouts, a 1400×900 window,
 * and the preferences that keep dialogs out of the way (read as the page
 * starts, hence the reload). `listReady` selects what shows the project list.
 */
export async function quietApp(s, listReady) {
  const listShown = () => s.run(`return document.querySelector(${JSON.stringify(listReady)}) !== null;`);
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", listShown, 60000);
  await s.run(`localStorage.setItem("kalamo.tourDone", "1");
    localStorage.setItem("kalamo.prefs", ${JSON.stringify(JSON.stringify({ greetOnOpen: false, askPlanOnClose: false }))}); return true;`);
  await s.cmd("POST", "/refresh", {});
  await s.waitFor("the project list again", listShown, 60000);
}

/** Opens the project whose list entry holds `name` and waits for the main window. */
export async function openListed(s, name) {
  await s.run(`[...document.querySelectorAll(".project-item")].find((e) => e.textContent.includes(${JSON.stringify(name)})).click(); return true;`);
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window") !== null;`), 120000);
}

/** Page script: from now on window.__commands gets { cmd, started, ended, bytes } for every host command answered. */
export const RECORD_COMMANDS = `const handler = window.webkit.messageHandlers.kalamo;
      // Held, so the handler object keeps its replaced method.
      (window.__heldHandlers ??= []).push(handler);
      const post = handler.postMessage.bind(handler);
      window.__commands = [];
      handler.postMessage = (message) => {
        const started = performance.now();
        const cmd = message.slice(0, 200).match(/"cmd":"([a-z_]+)"/)?.[1] ?? "?";
        return post(message).then((reply) => { window.__commands.push({ cmd, started, ended: performance.now(), bytes: message.length }); return reply; });
      };`;
