// Kills the app (SIGKILL) again and again while "★ Ustaw jako obowiązującą"
// swaps a scene's current text with its alternative version, and checks after
// every kill that the project file is whole and the swap was done wholly or
// not at all: each of the two texts is in exactly one place under its own
// name, the plain text matches the current one, and a revision of the
// replaced text exists exactly for every swap done.
//
//   node e2e/soak/kill_while_swapping.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { answerMessageBox, editorReady, exec, has, openFirstNovel, selectedScene } from "../writing_helpers.mjs";
import { createNovel } from "../page.mjs";
import { markTourDone, onlyProjectFile, sqliteRows, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_swapping.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-swap-");
const { root } = folders;
const env = automationEnv(folders);

// Two texts of some 3 000 words each, so that the swap takes a while.
const sentence = (words, k) => Array.from({ length: 30 }, (_, j) => words[(j + k) % words.length]).join(" ") + ".";
const textOf = (words) => Array.from({ length: 100 }, (_, k) => sentence(words, k));
const docOf = (paragraphs) => JSON.stringify({ type: "doc", content: paragraphs.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })) });
const A = textOf("rano mgła leżała nad stawem i nikt nie wychodził z domu".split(" "));
const B = textOf("wieczorem wiatr przyniósł zapach dymu od strony lasu za rzeką".split(" "));
const TEXTS = { A: { doc: docOf(A), plain: A.join("\n\n"), name: "Wersja A" }, B: { doc: docOf(B), plain: B.join("\n\n"), name: "Wersja B" } };

const rng = (() => {
  let x = 20261217;
  return () => (x = (x * 48271) % 2147483647) / 2147483647;
})();

const which = (doc) => Object.keys(TEXTS).find((k) => TEXTS[k].doc === doc) ?? "?";

/** Which text is current, checked whole: every piece of the pair agrees, and the revisions count the swaps. */
function state(file, sceneId) {
  assert.equal(sqliteText(file, "PRAGMA integrity_check"), "ok", "the project file is damaged");
  const [text] = sqliteRows(file, `SELECT doc, plain FROM scene_text WHERE scene_id = '${sceneId}'`);
  const [plan] = sqliteRows(file, `SELECT variant_name FROM scene WHERE node_id = '${sceneId}'`);
  const variants = sqliteRows(file, `SELECT doc, name FROM scene_variant WHERE scene_id = '${sceneId}'`);
  const revisions = sqliteRows(file, `SELECT doc FROM scene_revision WHERE scene_id = '${sceneId}' AND reason = 'przed-zmiana-wersji' ORDER BY created_at, rowid`);
  const current = which(text.doc);
  assert.equal(variants.length, 1, "one alternative version");
  const other = which(variants[0].doc);
  assert.deepEqual([current, other].sort(), ["A", "B"], `the texts are ${current} and ${other}`);
  assert.equal(text.plain, TEXTS[current].plain, "the plain text is the current text's");
  assert.equal(plan.variant_name || "Wersja A", TEXTS[current].name, "the current version's name");
  assert.equal(variants[0].name, TEXTS[other].name, "the alternative's name");
  return { current, revisions: revisions.map((r) => which(r.doc)) };
}

/** Opens the novel on the scene and chooses the alternative's tab; resolves when its button can be pressed. */
async function openAlternative(s) {
  await markTourDone(s);
  await openFirstNovel(s);
  await editorReady(s);
  await s.waitFor("the alternative's tab", () => s.run(`return document.querySelectorAll(".variant-tab").length === 2;`));
  await s.run(`document.querySelectorAll(".variant-tab")[1].click(); return true;`);
  await s.waitFor("its line", () => has(s, ".variant-line"));
}

const pressSwap = (s) =>
  s.run(`[...document.querySelectorAll(".variant-line button")].find((b) => b.textContent === "★ Ustaw jako obowiązującą").click(); return true;`);

// The swap's batch goes out within some 200 ms of the answer to the question
// (how soon the page hears it varies from run to run), so kills fall
// anywhere from the answer to past the batch.
const KILL_WINDOW = 300;
let sceneId = null;
let expected = null;
const outcomes = { none: 0, swapped: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    if (cycle === 0) {
      // The scene's two texts are written straight into the file, then the novel is read again.
      await createNovel(s, "Dwie drogi");
      sceneId = await s.waitFor("the first scene selected", () => selectedScene(s));
      await exec(s, [
        { sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, 3000, 18000, 1)", params: [sceneId, TEXTS.A.doc, TEXTS.A.plain] },
        { sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES ('01JFSWAP0000000000000000B0', ?, 'Wersja B', ?, 3000, 'a0', 1, 1)", params: [sceneId, TEXTS.B.doc] },
      ]);
      await s.end().catch(() => undefined);
      driver.kill();
      const again = await startSoakApp(env, binary);
      await openAlternative(again.session);
      // The first swap runs to its end.
      await pressSwap(again.session);
      await answerMessageBox(again.session, "Zmienić obowiązującą wersję?");
      await again.session.waitFor("the swapped tabs", () => again.session.run(`return document.querySelector(".variant-tab")?.textContent === "★ Wersja B";`), 60000);
      process.kill(appPid(again.driver), "SIGKILL");
      await again.session.end().catch(() => undefined);
      again.driver.kill();
      expected = state(onlyProjectFile(root), sceneId);
      assert.deepEqual(expected, { current: "B", revisions: ["A"] });
      console.log(`cycle 0/${cycles}: the first swap done`);
      continue;
    }
    await openAlternative(s);
    const pid = appPid(driver);
    await pressSwap(s);
    await answerMessageBox(s, "Zmienić obowiązującą wersję?");
    await sleep(Math.floor(rng() * KILL_WINDOW));
    process.kill(pid, "SIGKILL");
    await s.end().catch(() => undefined);
    driver.kill();

    const now = state(onlyProjectFile(root), sceneId);
    if (now.current === expected.current) {
      assert.deepEqual(now.revisions, expected.revisions, `cycle ${cycle}: a revision without its swap`);
      outcomes.none++;
    } else {
      assert.deepEqual(now.revisions, [...expected.revisions, expected.current], `cycle ${cycle}: a swap without its revision`);
      outcomes.swapped++;
    }
    console.log(`cycle ${cycle}/${cycles}: ${now.current === expected.current ? "not swapped" : "swapped"}`);
    expected = now;
  }
  console.log(`soak: ${cycles} kills during version swaps (${outcomes.none} left the scene as it was, ${outcomes.swapped} swapped it wholly), never half a swap`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
