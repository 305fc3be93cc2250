// Kills the app (SIGKILL) again and again while it splits the first scene of
// a chapter at the start of its second paragraph, or merges it with the next
// scene, and checks after every kill that the project file is whole and that
// each operation is wholly done or absent: the chapter still reads the same
// text from its first scene to its last, every scene has its plan, text and
// links, and the revisions kept match the scenes made and trashed.
//
//   node e2e/soak/kill_while_splitting.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { caretAt, createNovel, hostCall, organiseScene } from "../page.mjs";
import { editorReady, editorText, openFirstNovel, reopenNovel } from "../writing_helpers.mjs";
import { onlyProjectFile, sqliteRows, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_splitting.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-split-");
const { root } = folders;
const env = automationEnv(folders);

const SCENES = 4;
const PARAGRAPHS = 6;
const WORDS = "wiatr szarpał okiennicami a za rzeką ktoś zapalił latarnię i czekał".split(" ");
const paragraph = (k) => Array.from({ length: 80 }, (_, j) => WORDS[(j * 7 + k) % WORDS.length]).join(" ") + ".";
const CARD = "01HZSOAK0000000000000CARD1";

const rng = (() => {
  let x = 20261216;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

/** The live scenes of the chapter in reading order, with their text, plan and link. */
function scenes(file) {
  return sqliteRows(
    file,
    `SELECT n.id, t.plain,
            EXISTS (SELECT 1 FROM scene s WHERE s.node_id = n.id) AS plan,
            (SELECT count(*) FROM link l WHERE l.from_id = n.id AND l.to_id = '${CARD}') AS links
     FROM node n LEFT JOIN scene_text t ON t.scene_id = n.id
     WHERE n.kind = 'scene' AND n.deleted_at IS NULL ORDER BY n.sort_key`,
  );
}

function check(file, whole, label) {
  assert.equal(sqliteText(file, "PRAGMA integrity_check"), "ok", `${label}: the project file is damaged`);
  const live = scenes(file);
  for (const scene of live) {
    assert.equal(scene.plan, 1, `${label}: a scene without its plan`);
    assert.equal(scene.links, 1, `${label}: a scene without its link to the card`);
    assert.notEqual(scene.plain, null, `${label}: a scene without its text`);
  }
  assert.equal(live.map((s) => s.plain).join("\n\n"), whole, `${label}: the chapter's text changed`);
  const count = (sql) => Number(sqliteText(file, sql));
  const made = count("SELECT count(*) FROM node WHERE kind = 'scene'") - SCENES;
  const trashed = count("SELECT count(*) FROM node WHERE kind = 'scene' AND deleted_at IS NOT NULL");
  assert.equal(count("SELECT count(*) FROM scene_revision WHERE reason = 'przed-podzialem'"), made, `${label}: splits and their revisions differ`);
  assert.equal(count("SELECT count(*) FROM scene_revision WHERE reason = 'przed-polaczeniem'"), 2 * trashed, `${label}: merges and their revisions differ`);
  return { live, made, trashed };
}

/** Shows the chapter's first scene and waits for its stored text in the editor. */
async function showFirstScene(s, plain) {
  await s.waitFor("the first scene", () => s.run(`const row = document.querySelector(".tree-row.tree-scene"); if (!row) return false; row.click(); return true;`));
  await editorReady(s);
  await s.waitFor("its text", async () => (await editorText(s)) === plain.replace(/\n\n/g, "|"));
}

let whole = null;
let spanMs = 0;
const outcomes = { split: { none: 0, whole: 0 }, merge: { none: 0, whole: 0 } };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    if (cycle === 0) {
      await createNovel(s, "Pod nożem");
      const first = await s.waitFor("the first scene", () => s.run(`return document.querySelector(".tree-row.selected")?.dataset.id ?? null;`));
      const [{ parent_id: chapter }] = await hostCall(s, "db_query", { sql: "SELECT parent_id FROM node WHERE id = ?", params: [first] });
      const statements = [
        { sql: "INSERT INTO entity (id, kind, name, sort_key, created_at, updated_at) VALUES (?, 'postac', 'Ola', 'a0', 1, 1)", params: [CARD] },
      ];
      for (let i = 0; i < SCENES; i++) {
        const id = i === 0 ? first : `01HZSOAK00000000000SCENE0${i}`;
        if (i > 0) {
          statements.push(
            { sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, '', ?, 1, 1)", params: [id, chapter, `Scena ${i + 1}`, `a${i}`] },
            { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] },
          );
        }
        const blocks = Array.from({ length: PARAGRAPHS }, (_, k) => paragraph(i * PARAGRAPHS + k));
        const doc = { type: "doc", content: blocks.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })) };
        statements.push(
          {
            sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, 1)",
            params: [id, JSON.stringify(doc), blocks.join("\n\n"), 80 * PARAGRAPHS, blocks.join("").length],
          },
          { sql: "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, 'scena-postac', '{}', 1)", params: [`01HZSOAK00000000000LINK0${i}`, id, CARD] },
        );
      }
      await hostCall(s, "db_exec", { statements });
      await reopenNovel(s);
      whole = scenes(onlyProjectFile(root)).map((r) => r.plain).join("\n\n");
    } else {
      await openFirstNovel(s);
    }

    const [firstScene] = scenes(onlyProjectFile(root));
    const split = firstScene.plain.includes("\n\n");
    await showFirstScene(s, firstScene.plain);
    if (split) await caretAt(s, 1, 0);
    const before = check(onlyProjectFile(root), whole, `cycle ${cycle} before`);
    await organiseScene(s, split ? "Podziel przy kursorze…" : "Połącz z następną…", split ? "Podziel scenę" : "Połącz sceny");
    const started = Date.now();
    if (cycle === 0) {
      // The first operation runs to its end: its span is where later kills fall.
      await s.waitFor("the written split", () => s.run(`return document.querySelector(".busy-cover") === null && document.querySelectorAll(".tree-row.tree-scene").length === ${SCENES + 1};`), 60000);
      spanMs = Date.now() - started;
    } else {
      await sleep(Math.floor(rng() * spanMs * 1.2));
    }
    process.kill(appPid(driver), "SIGKILL");
    await s.end().catch(() => undefined);
    driver.kill();

    const after = check(onlyProjectFile(root), whole, `cycle ${cycle}`);
    const op = split ? "split" : "merge";
    const done = split ? after.made > before.made : after.trashed > before.trashed;
    outcomes[op][done ? "whole" : "none"]++;
    console.log(`cycle ${cycle}/${cycles}: ${op} ${done ? "done" : "absent"}${cycle === 0 ? ` (it took ${spanMs} ms)` : ""}`);
  }
  console.log(
    `soak: ${cycles + 1} kills during splits (${outcomes.split.whole} done, ${outcomes.split.none} absent) and merges (${outcomes.merge.whole} done, ${outcomes.merge.none} absent), never a part of one`,
  );
} finally {
  rmSync(root, { recursive: true, force: true });
}
