// What every kill soak shares: starting the app under its driver, finding the
// one project file, and reading it with the sqlite3 shell (read-only, so the
// check itself never repairs or changes what a kill left behind).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { Session } from "../webdriver.mjs";
import { startDriver } from "../app_driver.mjs";

export async function startSoakApp(env, binary) {
  const { driver, base } = await startDriver(env);
  const session = await Session.start(base, binary);
  await session.waitFor("the page", async () => (await session.title()) === "Kalamo" || (await session.title()).endsWith("— Kalamo"));
  return { driver, session };
}

/** The data folder's only project file. */
/**
 * Marks the first-run tour as done on the project list, before a novel opens:
 * the tour comes on a timer, so a look for it could come too early and leave
 * it to take the keystrokes. Set in every cycle, as a kill may lose it.
 */
export async function markTourDone(s) {
  await s.waitFor("the project list", () => s.run(`return document.querySelector(".project-list, .new-project") !== null;`));
  await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
}

export function onlyProjectFile(root) {
  const dir = join(root, "data", "projekty");
  const files = readdirSync(dir).filter((f) => f.endsWith(".kalamo"));
  assert.equal(files.length, 1);
  return join(dir, files[0]);
}

/** The shell's plain answer to one query. */
export function sqliteText(file, query) {
  return execFileSync("sqlite3", ["-readonly", file, query]).toString().trim();
}

/** The rows of one query as objects. */
export function sqliteRows(file, query) {
  return JSON.parse(execFileSync("sqlite3", ["-readonly", "-json", file, query]).toString().trim() || "[]");
}
