// Kills the app (SIGKILL) again and again while "Kolejność jak w książce"
// clears the story-time order of a long novel, and checks after every kill
// that the project file is whole and holds either every chrono key as it was
// or none at all, never a chronology cleared half-way.
//
//   node e2e/soak/kill_while_clearing_chronology.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { answerMessageBox, clickText, createNovel, has } from "../page.mjs";
import { openFirstNovel } from "../writing_helpers.mjs";
import { onlyProjectFile, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_clearing_chronology.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-chronology-");
const { root } = folders;
const env = automationEnv(folders);

// 1 500 scenes: one batch of 3 000 statements, long enough for kills to fall inside it.
const SCENES = 1500;

const rng = (() => {
  let x = 20261216;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

/** Writes the file while the app is stopped. */
const write = (file, sql) => execFileSync("sqlite3", [file, sql]);

/** Every scene gets a key, the book told backwards. */
const keyAll = (file) => write(file, "UPDATE scene SET chrono_key = (SELECT count(*) FROM node m WHERE m.kind = 'scene' AND m.sort_key > n.sort_key) FROM node n WHERE n.id = scene.node_id;");

function state(file) {
  return {
    ok: sqliteText(file, "PRAGMA integrity_check") === "ok",
    keyed: Number(sqliteText(file, "SELECT count(*) FROM scene WHERE chrono_key IS NOT NULL")),
    scenes: Number(sqliteText(file, "SELECT count(*) FROM scene")),
  };
}

async function openTimeline(s) {
  await openFirstNovel(s);
  await clickText(s, ".view-tab", "Plan");
  await clickText(s, ".plan-modes button", "Oś czasu");
  await s.waitFor("the timeline", () => has(s, ".timeline .tl-row"), 60000);
}

let clearMs = 0;
const outcomes = { kept: 0, cleared: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    if (cycle === 0) {
      const { driver, session: s } = await startSoakApp(env, binary);
      await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
      await createNovel(s, "Chronologia");
      process.kill(appPid(driver), "SIGKILL");
      await s.end().catch(() => undefined);
      driver.kill();
      const file = onlyProjectFile(root);
      const [chapter] = sqliteText(file, "SELECT id FROM node WHERE kind = 'chapter'").split("\n");
      write(
        file,
        `WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < ${SCENES - 1})
         INSERT INTO node (id, parent_id, kind, title, sort_key, created_at, updated_at)
           SELECT printf('SOAKSCENE%017d', n), '${chapter}', 'scene', 'Scena ' || n, printf('b%05d', n), 1, 1 FROM i;
         INSERT INTO scene (node_id) SELECT id FROM node WHERE id LIKE 'SOAKSCENE%';`,
      );
    }
    const file = onlyProjectFile(root);
    keyAll(file);
    const before = state(file);
    assert.equal(before.keyed, before.scenes);

    const { driver, session: s } = await startSoakApp(env, binary);
    await openTimeline(s);
    await clickText(s, ".timeline-bar button", "Kolejność jak w książce");
    await answerMessageBox(s, "Wyczyścić chronologię?");
    const started = Date.now();
    if (cycle === 0) {
      // The first clearing runs to its end: its span is where later kills fall.
      await s.waitFor("book order", () => s.run(`return document.querySelector(".tl-flashback") === null;`), 60000);
      clearMs = Date.now() - started;
    } else {
      await sleep(Math.floor(rng() * clearMs * 1.2));
    }
    process.kill(appPid(driver), "SIGKILL");
    await s.end().catch(() => undefined);
    driver.kill();

    const now = state(file);
    assert.ok(now.ok, `cycle ${cycle}: the project file is damaged`);
    assert.ok(now.keyed === 0 || now.keyed === before.scenes, `cycle ${cycle}: ${now.keyed} of ${before.scenes} keys left`);
    if (cycle > 0) outcomes[now.keyed === 0 ? "cleared" : "kept"]++;
    console.log(`cycle ${cycle}/${cycles}: ${cycle === 0 ? `the first clearing was shown after ${clearMs} ms` : now.keyed === 0 ? "cleared" : "kept"}`);
  }
  console.log(`soak: ${cycles} kills while clearing the chronology (${outcomes.kept} kept every key, ${outcomes.cleared} cleared them all), never half`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
