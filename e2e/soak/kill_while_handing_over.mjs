// Kills a second launch (SIGKILL) at random moments while it hands a file
// from outside over to the running program, and checks after every kill that
// the running one kept its state: the same novel open, its saved text intact,
// no copy taken in without the author's yes. At the end one hand-over is
// answered with yes: exactly one copy comes in, never two.
//
//   node e2e/soak/kill_while_handing_over.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { automationEnv, freshFolders } from "../app_driver.mjs";
import { createNovel, hostCall, pressKeyIn, query } from "../page.mjs";
import { onlyProjectFile, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 20);
if (!binary) throw new Error("usage: kill_while_handing_over.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-handover-");
const env = automationEnv(folders);
const userEnv = { ...process.env, ...folders.env };
delete userEnv.KALAMO_AUTOMATION;
const QUESTION = "^Otworzyć kopię powieści\\?$";
const TEXT = "Zapisany akapit, który musi przetrwać każde przekazanie.";

const rng = (() => {
  let x = 20261218;
  return () => (x = (x * 48271) % 2147483647) / 2147483647;
})();

function questionBox() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", QUESTION], { stdio: ["ignore", "pipe", "ignore"] }).toString().trim().split(/\s+/)[0] || null;
  } catch {
    return null;
  }
}

function press(box, key) {
  try {
    pressKeyIn(box, key);
  } catch {
    /* gone meanwhile */
  }
}

const projects = () => readdirSync(join(folders.data, "projekty")).filter((f) => f.endsWith(".kalamo"));

const { driver, session: s } = await startSoakApp(env, binary);
try {
  await createNovel(s, "Trwała");
  // The saved text of the open novel: written through the host, as every save is.
  await hostCall(s, "db_exec", { statements: [{ sql: "INSERT INTO meta (key, value) VALUES ('soak', ?)", params: [TEXT] }] });
  const project = onlyProjectFile(folders.root);
  const outsideDir = join(folders.root, "poza");
  mkdirSync(outsideDir);
  const outside = join(outsideDir, "Z pendrive.kalamo");
  execFileSync("sqlite3", [project, `.backup '${outside}'`]);

  let questions = 0;
  for (let cycle = 0; cycle < cycles; cycle++) {
    const child = spawn(binary, [outside], { env: userEnv, stdio: "ignore" });
    const exited = new Promise((r) => child.on("exit", r));
    // Up to well past the moment a launch has usually handed over, so some requests get through.
    await sleep(Math.floor(rng() * 1500));
    child.kill("SIGKILL");
    await exited;
    // A request that got through asks; the author declines.
    const end = Date.now() + 1500;
    while (Date.now() < end) {
      const box = questionBox();
      if (box) {
        questions++;
        press(box, "Escape");
        while (questionBox()) await sleep(50);
      }
      await sleep(100);
    }
    assert.equal(await s.title(), "Trwała — Kalamo", `cycle ${cycle}: the open novel changed`);
    assert.deepEqual((await query(s, "SELECT value FROM meta WHERE key = 'soak'")).map((r) => r.value), [TEXT], `cycle ${cycle}`);
    assert.equal(projects().length, 1, `cycle ${cycle}: a copy came in without a yes`);
  }

  // One whole hand-over, answered yes: exactly one copy.
  const last = spawn(binary, [outside], { env: userEnv, stdio: "ignore" });
  assert.equal(await new Promise((r) => last.on("exit", r)), 0);
  const box = await s.waitFor("the question", async () => questionBox());
  await s.waitFor("the copy opened", async () => {
    if (questionBox()) press(box, "Return");
    return projects().length === 2 && (await s.title()) === "Trwała — Kalamo" && !questionBox();
  });
  await sleep(1500);
  assert.equal(projects().length, 2);
  assert.equal(sqliteText(project, "PRAGMA integrity_check"), "ok");
  assert.equal(sqliteText(project, "SELECT value FROM meta WHERE key = 'soak'"), TEXT);
  console.log(`kill while handing over: ${cycles} cycles, ${questions} requests got through before the kill, state kept, one copy`);
} finally {
  await s.end();
  driver.kill();
  rmSync(folders.root, { recursive: true, force: true });
}
