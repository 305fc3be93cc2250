// Kills the app (SIGKILL) again and again while "Import tekstu" appends a
// long text file to the open novel, and checks after every kill that the
// project file is whole and holds either what it held or that plus the whole
// import: every chapter with all its scenes and their texts, never a part.
//
//   node e2e/soak/kill_while_importing_text.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { chooseTextFile, openTextImport } from "../import_helpers.mjs";
import { createNovel } from "../page.mjs";
import { openFirstNovel } from "../writing_helpers.mjs";
import { onlyProjectFile, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_importing_text.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-text-import-");
const { root } = folders;
const env = automationEnv(folders);
const source = join(root, "rekopis.txt");

// 30 chapters × 10 scenes of about 200 words: long enough for the write to take a while.
const CHAPTERS = 30;
const SCENES = 10;
const WORDS = "deszcz bębnił o szyby a w kuchni pachniało chlebem i gorzką kawą".split(" ");
const paragraph = (k) => Array.from({ length: 50 }, (_, j) => WORDS[(j + k) % WORDS.length]).join(" ") + ".";
const chapters = [];
for (let c = 0; c < CHAPTERS; c++) {
  const scenes = Array.from({ length: SCENES }, (_, k) => [0, 1, 2, 3].map((i) => paragraph(c + k + i)).join("\n\n"));
  chapters.push(`Rozdział ${c + 1}\n\n${scenes.join("\n\n* * *\n\n")}`);
}
const ADDED_NODES = CHAPTERS * (SCENES + 1);
const CLICK_DELAY = 300;

const rng = (() => {
  let x = 20261216;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

/** What the project file holds: whole, its nodes, and the scenes without their text or plan. */
function state(file) {
  return {
    ok: sqliteText(file, "PRAGMA integrity_check") === "ok",
    nodes: Number(sqliteText(file, "SELECT count(*) FROM node")),
    bare: Number(
      sqliteText(file, "SELECT count(*) FROM node n WHERE n.parent_id IN (SELECT id FROM node WHERE title LIKE 'Rozdział %') AND (NOT EXISTS (SELECT 1 FROM scene s WHERE s.node_id = n.id) OR NOT EXISTS (SELECT 1 FROM scene_text t WHERE t.scene_id = n.id))"),
    ),
  };
}

writeFileSync(source, chapters.join("\n\n") + "\n");
let importMs = 0;
let before = null;
const outcomes = { none: 0, whole: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    if (cycle === 0) await createNovel(s, "Pod ostrzałem");
    else await openFirstNovel(s);
    await openTextImport(s);
    if (before === null) before = state(onlyProjectFile(root)).nodes;
    const preview = await chooseTextFile(s, source);
    assert.equal(preview.error, null, preview.error ?? "");
    // The page presses Importuj a moment later, so the kill below may fall
    // just before the press, on the batch, or after it.
    await s.run(`setTimeout(() => [...document.querySelectorAll(".text-import-dialog .dialog-foot button")].find((b) => b.textContent === "Importuj").click(), ${CLICK_DELAY}); return true;`);
    const started = Date.now() + CLICK_DELAY;
    if (cycle === 0) {
      // The first import runs to its end: its span is where later kills fall.
      await s.waitFor("the written import", () => s.run(`return document.querySelector(".text-import-dialog") === null;`), 120000);
      importMs = Date.now() - started;
    } else {
      // Most of that span is reading the novel again; the one batch sits in
      // its first part, so the kills fall from just before the press to well after.
      await sleep(Math.max(0, started - Date.now() - 40 + Math.floor(rng() * importMs * 0.8)));
    }
    process.kill(appPid(driver), "SIGKILL");
    await s.end().catch(() => undefined);
    driver.kill();

    const now = state(onlyProjectFile(root));
    assert.ok(now.ok, `cycle ${cycle}: the project file is damaged`);
    assert.ok(now.nodes === before || now.nodes === before + ADDED_NODES, `cycle ${cycle}: ${now.nodes - before} nodes appeared, not 0 or ${ADDED_NODES}`);
    assert.equal(now.bare, 0, `cycle ${cycle}: an imported scene without its plan or text`);
    if (cycle > 0) outcomes[now.nodes === before ? "none" : "whole"]++;
    console.log(`cycle ${cycle}/${cycles}: ${cycle === 0 ? `the first import was written after ${importMs} ms` : now.nodes === before ? "nothing new" : "the whole import"}`);
    before = now.nodes;
  }
  console.log(`soak: ${cycles} kills during text imports (${outcomes.none} left the novel as it was, ${outcomes.whole} with the whole import), never a part of one`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
