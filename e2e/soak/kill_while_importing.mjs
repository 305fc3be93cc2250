// Kills the app (SIGKILL) again and again while it imports a whole-project
// JSON file, and checks after every kill that the projects folder holds what
// it held or that plus the whole import, never a part of one, and that the
// next start leaves no hidden half-built file behind.
//
//   node e2e/soak/kill_while_importing.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { chooseJsonFile } from "../import_helpers.mjs";
import { startSoakApp, sqliteText } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_importing.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-import-");
const { root } = folders;
const env = automationEnv(folders);
const projects = join(root, "data", "projekty");
const source = join(root, "powiesc.json");

// A file big enough for the import to take a while: 20 chapters × 15 scenes
// of about 300 words, each with three revisions.
const WORDS = "wiatr niósł zapach deszczu nad dachami miasta a ludzie spieszyli się do domów".split(" ");
const docOf = (k) => ({
  type: "doc",
  content: Array.from({ length: 6 }, (_, i) => ({
    type: "paragraph",
    content: [{ type: "text", text: Array.from({ length: 50 }, (_, j) => WORDS[(i + j + k) % WORDS.length]).join(" ") + "." }],
  })),
});
const id = (prefix, n) => prefix + String(n).padStart(26 - prefix.length, "0");
const file = { format: "kalamo-projekt", schemaVersion: 9, exportedAt: "2026-01-31T09:05:00.000Z", meta: [{ key: "name", value: "Pod ostrzałem" }], node: [], scene: [], scene_text: [], scene_revision: [] };
for (let c = 0; c < 20; c++) {
  file.node.push({ id: id("C", c), parent_id: null, kind: "chapter", title: `Rozdział ${c + 1}`, summary: "", sort_key: `a${c}`, deleted_at: null, created_at: 1, updated_at: 1 });
  for (let k = 0; k < 15; k++) {
    const n = c * 15 + k;
    const sceneId = id("S", n);
    file.node.push({ id: sceneId, parent_id: id("C", c), kind: "scene", title: `Scena ${k + 1}`, summary: "", sort_key: `a${k}`, deleted_at: null, created_at: 1, updated_at: 1 });
    file.scene.push({ node_id: sceneId, goal: "", status: "szkic" });
    file.scene_text.push({ scene_id: sceneId, doc: docOf(n), plain: "", words: 300, chars: 2000, updated_at: 2 });
    for (let r = 0; r < 3; r++) file.scene_revision.push({ id: id(`R${r}`, n), scene_id: sceneId, doc: docOf(n + r + 1), words: 300, reason: "", created_at: 3 + r });
  }
}
const NODES = file.node.length;
const REVISIONS = file.scene_revision.length;

const rng = (() => {
  let x = 20261216;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

const complete = (name) => {
  const path = join(projects, name);
  return (
    sqliteText(path, "PRAGMA integrity_check") === "ok" &&
    sqliteText(path, "SELECT value FROM meta WHERE key = 'name'") === "Pod ostrzałem (zaimportowana)" &&
    Number(sqliteText(path, "SELECT count(*) FROM node")) === NODES &&
    Number(sqliteText(path, "SELECT count(*) FROM scene_revision")) === REVISIONS
  );
};
const listed = () => readdirSync(projects).filter((f) => f.endsWith(".kalamo")).sort();

mkdirSync(projects, { recursive: true });
writeFileSync(source, JSON.stringify(file, null, 2));
let kills = 0;
let midBuild = 0; // kills that found a half-built file
let importMs = 0;
let before = [];
const outcomes = { none: 0, whole: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    // Started: what an earlier kill left half built is gone.
    const hidden = readdirSync(projects).filter((f) => f.startsWith("."));
    assert.deepEqual(hidden, [], `cycle ${cycle}: hidden files after start: ${hidden.join(", ")}`);
    await s.waitFor("the list", () => s.run(`return document.querySelector(".project-list-items") !== null && !document.querySelector(".project-screen button:not([type=submit]):disabled");`));
    const shown = await s.run(`return document.querySelectorAll(".project-item").length;`);
    assert.equal(shown, before.length, `cycle ${cycle}: the list shows ${shown} novels, the folder holds ${before.length}`);

    const started = Date.now();
    await chooseJsonFile(s, source);
    if (cycle === 0) {
      // The first import runs to its end; the time until it is published is the span a later kill falls into.
      await s.waitFor("the published import", () => listed().length === 1, 120000);
      importMs = Date.now() - started;
      await s.waitFor("the imported novel", async () => (await s.title()) === "Pod ostrzałem (zaimportowana) — Kalamo", 120000);
    } else {
      await sleep(Math.floor(rng() * importMs * 1.2));
    }
    const building = readdirSync(projects).some((f) => f.startsWith("."));
    process.kill(appPid(driver), "SIGKILL");
    if (building) midBuild++;
    kills++;
    await s.end().catch(() => undefined);
    driver.kill();

    const now = listed();
    const added = now.filter((f) => !before.includes(f));
    assert.ok(before.every((f) => now.includes(f)), `cycle ${cycle}: a novel went missing`);
    assert.ok(added.length <= 1, `cycle ${cycle}: ${added.length} novels appeared`);
    for (const f of added) assert.ok(complete(f), `cycle ${cycle}: ${f} is not the whole import`);
    if (cycle > 0) outcomes[added.length ? "whole" : "none"]++;
    // Whole imports are taken away again, so the list stays short.
    for (const f of added) for (const side of ["", "-wal", "-shm"]) rmSync(join(projects, f + side), { force: true });
    before = listed();
    console.log(`cycle ${cycle}/${cycles}: ${cycle === 0 ? `the first import was published after ${importMs} ms` : added.length ? "the whole import" : "nothing new"}`);
  }
  const { driver, session } = await startSoakApp(env, binary);
  assert.deepEqual(readdirSync(projects).filter((f) => f.startsWith(".")), [], "hidden files after the last start");
  await session.end();
  driver.kill();
  console.log(`soak: ${kills} kills during imports, ${midBuild} of them with a file half built (${outcomes.none} left the list as it was, ${outcomes.whole} with the whole import), never a part of one, and no hidden file after a start`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
