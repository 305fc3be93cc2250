// Kills the app (SIGKILL) again and again while "Znajdź i zamień" writes a
// replacement over many scenes, or while its undo puts the texts back, and
// checks after every kill that the project file is whole, that the
// replacement (or its undo) is in every scene or in none, with a revision for
// each scene it wrote, and that every backup copy opens.
//
//   node e2e/soak/kill_while_replacing.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { KEY, createNovel, keys, q } from "../page.mjs";
import { exec, openFirstNovel, reopenNovel, sql } from "../writing_helpers.mjs";
import { onlyProjectFile, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_replacing.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-replace-");
const { root } = folders;
const env = automationEnv(folders);
const DIALOG = '[role=dialog][aria-label="Znajdź i zamień"]';

// 300 scenes of about 120 words, "kot" ten times in each.
const SCENES = 300;
const sentence = (word, i) => `Rano ${word} siedział na parapecie numer ${i} i patrzył na deszcz, który nie ustawał od tygodnia.`;
const sceneText = (word, i) => Array.from({ length: 10 }, (_, k) => sentence(word, i * 10 + k)).join(" ");

const rng = (() => {
  let x = 20261217;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

/** What the project file holds: whole, how many scenes read "kot" and "pies", and the revisions each replacement left. */
function state(file) {
  return {
    ok: sqliteText(file, "PRAGMA integrity_check") === "ok",
    kot: Number(sqliteText(file, "SELECT count(*) FROM scene_text WHERE plain LIKE 'Rano kot %'")),
    pies: Number(sqliteText(file, "SELECT count(*) FROM scene_text WHERE plain LIKE 'Rano pies %'")),
    revisions: Number(sqliteText(file, "SELECT count(*) FROM scene_revision WHERE reason IN ('przed-zamiana', 'cofniecie-zamiany')")),
  };
}

function backupsOpen() {
  const dir = join(root, "data", "kopie");
  let checked = 0;
  for (const sub of readdirSync(dir)) {
    for (const f of readdirSync(join(dir, sub)).filter((name) => name.endsWith(".kalamo"))) {
      assert.equal(sqliteText(join(dir, sub, f), "PRAGMA integrity_check"), "ok", `the backup ${f} does not open`);
      checked++;
    }
  }
  return checked;
}

async function seed(s) {
  await s.waitFor("the first scene", async () => (await sql(s, "SELECT id FROM node WHERE kind = 'scene'")).length === 1);
  const [first] = await sql(s, "SELECT id, parent_id, sort_key FROM node WHERE kind = 'scene'");
  const at = Date.now();
  const statements = [];
  for (let i = 0; i < SCENES; i++) {
    const id = i === 0 ? first.id : `scena-${String(i).padStart(4, "0")}`;
    if (i > 0) {
      statements.push(
        {
          sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, '', ?, ?, ?)",
          params: [id, first.parent_id, `Scena ${i + 1}`, `${first.sort_key}${String(i).padStart(4, "0")}`, at, at],
        },
        { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] },
      );
    }
    const plain = sceneText("kot", i);
    const doc = JSON.stringify({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: plain }] }] });
    statements.push({
      sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [id, doc, plain, plain.split(" ").length, plain.length, at],
    });
  }
  await exec(s, statements);
}

/** Opens the dialog and makes the preview of from → to over the whole novel. */
async function preview(s, from, to) {
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window") !== null;`));
  await keys(s, [KEY.ctrl, "h"]);
  await s.waitFor("the dialog", () => s.run(`return document.activeElement === document.querySelector(${q(`${DIALOG} input.wide-input`)});`));
  await keys(s, ...from, KEY.tab, ...to);
  await s.run(`[...document.querySelectorAll(${q(`${DIALOG} button`)})].find((b) => b.textContent === "Podgląd").click(); return true;`);
  await s.waitFor("the preview", () => s.run(`return document.querySelector(".find-replace-summary")?.textContent ?? null;`), 60000);
}

const press = (label, delay) =>
  `setTimeout(() => [...document.querySelectorAll(${q(`${DIALOG} button`)})].find((b) => b.textContent === ${q(label)}).click(), ${delay}); return true;`;
const done = (text) => `return [...document.querySelectorAll(".find-replace-done")].some((p) => p.textContent === ${q(text)});`;

const CLICK_DELAY = 300;
let applyMs = 0;
let undoMs = 0;
let last = null;
const outcomes = { none: 0, whole: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    if (cycle === 0) {
      await createNovel(s, "Zamiany pod ostrzałem");
      await seed(s);
      await reopenNovel(s);
    } else {
      await openFirstNovel(s);
    }
    const file = onlyProjectFile(root);
    const before = state(file);
    const [from, to] = before.kot === SCENES ? ["kot", "pies"] : ["pies", "kot"];
    await preview(s, from, to);
    // Odd cycles kill the undo of a replacement written whole first; even ones the replacement itself.
    const undoing = cycle % 2 === 1;
    if (undoing) {
      await s.run(press("Zastosuj zamiany", 0));
      await s.waitFor("the replacement written", () => s.run(done("Zamiana zapisana. Możesz ją cofnąć.")), 60000);
    }
    const label = undoing ? "Cofnij ostatnią zamianę" : "Zastosuj zamiany";
    const expected = undoing ? "Cofnięto zamianę." : "Zamiana zapisana. Możesz ją cofnąć.";
    const middle = state(file);
    await s.run(press(label, CLICK_DELAY));
    const started = Date.now() + CLICK_DELAY;
    if (cycle <= 1) {
      // The first replacement and the first undo run to their end: their spans are where later kills fall.
      await s.waitFor("the operation written", () => s.run(done(expected)), 60000);
      if (undoing) undoMs = Date.now() - started;
      else applyMs = Date.now() - started;
    } else {
      await sleep(Math.max(0, started - Date.now() - 40 + Math.floor(rng() * (undoing ? undoMs : applyMs) * 1.1)));
    }
    process.kill(appPid(driver), "SIGKILL");
    await s.end().catch(() => undefined);
    driver.kill();

    const now = state(file);
    assert.ok(now.ok, `cycle ${cycle}: the project file is damaged`);
    assert.ok(now.kot + now.pies === SCENES && (now.kot === 0 || now.pies === 0), `cycle ${cycle}: ${now.kot} scenes read kot, ${now.pies} pies`);
    const whole = now.kot !== middle.kot;
    assert.equal(now.revisions, middle.revisions + (whole ? SCENES : 0), `cycle ${cycle}: the revisions do not match the texts`);
    const copies = backupsOpen();
    if (cycle > 1) outcomes[whole ? "whole" : "none"]++;
    console.log(
      `cycle ${cycle}/${cycles}: ${undoing ? "undo" : "replacement"} ${
        cycle <= 1 ? `written after ${undoing ? undoMs : applyMs} ms` : whole ? "written whole" : "not written"
      }; ${copies} backups open`,
    );
    last = now;
  }
  console.log(
    `soak: ${Math.max(0, cycles - 1)} kills during replacements and their undo (${outcomes.none} left the texts as they were, ${outcomes.whole} wholly written), never a part of one; last: ${JSON.stringify(last)}`,
  );
} finally {
  rmSync(root, { recursive: true, force: true });
}
