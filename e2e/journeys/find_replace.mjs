// Find and replace in the real app: "kot" becomes "pies" in three scenes with
// a preview, a backup and an undo; a failing batch and an unwritable copies
// folder each leave every text as it was; the undo refuses a text typed in
// since and is gone after a restart. And the author's notes of the novel.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { KEY, clickText, has, keys, q, setWindowSize, texts } from "../page.mjs";
import { createNovel, exec, openFirstNovel, reopenNovel, saved, sql } from "../writing_helpers.mjs";

const DIALOG = '[role=dialog][aria-label="Znajdź i zamień"]';
const STALE = "Tekst zmienił się od podglądu. Przygotuj nowy podgląd; starszą treść znajdziesz w historii zmian.";

const text = (value, marks) => (marks ? { type: "text", text: value, marks } : { type: "text", text: value });
const para = (...content) => ({ type: "paragraph", content });
const docOf = (...blocks) => JSON.stringify({ type: "doc", content: blocks });

/**
 * A novel of three scenes holding "kot" five times, one of them next to a
 * mention of the character Kot; answers the scene ids.
 */
async function novel(s, t, title) {
  await createNovel(s, title);
  const [first] = await sql(s, "SELECT id, parent_id, sort_key FROM node WHERE kind = 'scene'");
  const at = Date.now();
  const scenes = [first.id, "scena-druga", "scena-trzecia"];
  const statements = [
    { sql: "UPDATE node SET title = 'Kocioł' WHERE id = ?", params: [first.id] },
    {
      sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, created_at, updated_at) VALUES ('kot-postac', 'postac', 'Kot', '{}', 't-postac', '[]', 'a0', ?, ?)",
      params: [at, at],
    },
  ];
  for (const [i, [id, name]] of [[scenes[1], "Spacer"], [scenes[2], "Wieczór"]].entries()) {
    statements.push(
      {
        sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, '', ?, ?, ?)",
        params: [id, first.parent_id, name, `${first.sort_key}${i + 1}`, at, at],
      },
      { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] },
    );
  }
  const stored = [
    [docOf(para(text("Kot, kotłownia, kot."))), "Kot, kotłownia, kot."],
    [docOf(para(text("kot i kot "), { type: "mention", attrs: { id: "kot-postac", label: "Kot" } })), "kot i kot Kot"],
    [docOf(para(text("kot"))), "kot"],
  ];
  stored.forEach(([d, plain], i) =>
    statements.push({
      sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [scenes[i], d, plain, plain.split(" ").length, plain.length, at],
    }),
  );
  await exec(s, statements);
  await reopenNovel(s);
  return { scenes, docs: stored.map(([d]) => d) };
}

async function storedDocs(s, ids) {
  const out = [];
  for (const id of ids) out.push((await sql(s, "SELECT doc FROM scene_text WHERE scene_id = ?", [id]))[0].doc);
  return out;
}

const plainOf = async (s, id) => (await sql(s, "SELECT plain FROM scene_text WHERE scene_id = ?", [id]))[0].plain;

async function openFindReplace(s) {
  await s.run(`document.activeElement?.blur?.(); return true;`);
  await keys(s, [KEY.ctrl, "h"]);
  await s.waitFor("the find and replace dialog", () => has(s, DIALOG));
  await s.waitFor("the focus in “Znajdź”", () => s.run(`return document.activeElement === document.querySelector(${q(`${DIALOG} input.wide-input`)});`));
}

/** Types the query and the replacement, asks for the preview and answers its line. */
async function previewKot(s) {
  await s.run(`document.querySelector(${q(`${DIALOG} input.wide-input`)}).focus(); return true;`);
  await keys(s, ..."kot", KEY.tab, ..."pies");
  await clickText(s, `${DIALOG} button`, "Podgląd");
  await s.waitFor("the preview", () => has(s, ".find-replace-summary"));
  return s.text(".find-replace-summary");
}

async function applyAndFail(s) {
  await clickText(s, `${DIALOG} button`, "Zastosuj zamiany");
  await s.waitFor("the failure", () => has(s, ".find-replace-error"));
  const color = await s.run(`return getComputedStyle(document.querySelector(".find-replace-error")).color;`);
  const [r, g, b] = color.match(/\d+/g).map(Number);
  assert.ok(r > 150 && g < 100 && b < 100, `the failure is red (${color})`);
  return s.text(".find-replace-error");
}

async function buttonDisabled(s, label) {
  return s.run(`return [...document.querySelectorAll(${q(`${DIALOG} button`)})].find((b) => b.textContent.trim() === ${q(label)})?.disabled ?? null;`);
}

async function closeDialog(s) {
  await s.click(`${DIALOG} .dialog-close`);
  await s.waitFor("the dialog closed", async () => !(await has(s, DIALOG)));
}

export const journeys = {
  async "kot becomes pies in three scenes with a backup; undo, a failed batch, a stale text and a restart"(t) {
    let s = await t.app();
    await setWindowSize(s, 1400, 900);
    const { scenes, docs } = await novel(s, t, "Zamiana");
    const path = (await sql(s, "PRAGMA database_list"))[0].file;
    const copies = join(t.folders.data, "kopie", basename(path).replace(/\.kalamo$/, ""));

    await openFindReplace(s);
    assert.equal(await s.run(`return document.querySelector('[aria-label="Zakres zamiany"]').selectedOptions[0].textContent;`), "Cała powieść");
    assert.equal(await previewKot(s), "5 wystąpień w 3 scenach.");
    assert.deepEqual(await texts(s, ".find-replace-rows li"), [
      "Kocioł · 2×【Kot → pies】, kotłownia, kot.",
      "Spacer · 2×【kot → pies】 i kot Kot",
      "Wieczór · 1×【kot → pies】",
    ]);
    await t.shot(s, "preview");

    // A batch that fails at the second scene writes nothing.
    await exec(s, [
      {
        sql: `CREATE TEMP TRIGGER refuse_second BEFORE UPDATE ON scene_text WHEN OLD.scene_id = '${scenes[1]}' BEGIN SELECT RAISE(ABORT, 'awaria próbna'); END`,
      },
    ]);
    assert.match(await applyAndFail(s), /awaria próbna/);
    assert.deepEqual(await storedDocs(s, scenes), docs);
    await exec(s, [{ sql: "DROP TRIGGER temp.refuse_second" }]);
    assert.equal(await buttonDisabled(s, "Cofnij ostatnią zamianę"), true);

    // So does a copies folder nothing can be written in (a file in its place stops even root).
    rmSync(copies, { recursive: true, force: true });
    writeFileSync(copies, "");
    assert.match(await applyAndFail(s), /^Nie udało się zapisać kopii zapasowej przed zamianą/);
    assert.deepEqual(await storedDocs(s, scenes), docs);
    rmSync(copies);
    mkdirSync(copies);

    await clickText(s, `${DIALOG} button`, "Zastosuj zamiany");
    await s.waitFor("the replacement saved", async () => (await texts(s, ".find-replace-done")).includes("Zamiana zapisana. Możesz ją cofnąć."));
    assert.equal(await plainOf(s, scenes[0]), "pies, kotłownia, pies.");
    assert.equal(await plainOf(s, scenes[1]), "pies i pies Kot");
    assert.match((await storedDocs(s, [scenes[1]]))[0], /"type":"mention","attrs":\{"id":"kot-postac"/);
    assert.equal(await plainOf(s, scenes[2]), "pies");
    assert.ok(readdirSync(copies).some((f) => f.endsWith("__przed-zamiana.kalamo")), "a backup before the replacement");
    const reasons = await sql(s, "SELECT reason FROM scene_revision WHERE reason = 'przed-zamiana'");
    assert.equal(reasons.length, 3);

    await clickText(s, `${DIALOG} button`, "Cofnij ostatnią zamianę");
    await s.waitFor("the undo", async () => (await texts(s, ".find-replace-done")).includes("Cofnięto zamianę."));
    assert.equal(await plainOf(s, scenes[0]), "Kot, kotłownia, kot.");
    assert.equal(await plainOf(s, scenes[1]), "kot i kot Kot");
    assert.equal(await buttonDisabled(s, "Cofnij ostatnią zamianę"), true);

    // Replaced again, then the author types in a replaced scene: the undo refuses and changes nothing.
    await clickText(s, `${DIALOG} button`, "Podgląd");
    await s.waitFor("the preview again", () => has(s, ".find-replace-summary"));
    await clickText(s, `${DIALOG} button`, "Zastosuj zamiany");
    await s.waitFor("the replacement saved again", async () => (await texts(s, ".find-replace-done")).includes("Zamiana zapisana. Możesz ją cofnąć."));
    await closeDialog(s);
    await clickText(s, ".tree-row .tree-title", "Wieczór");
    await s.waitFor("the scene's text", async () => (await s.run(`return document.querySelector(".manuscript .doc")?.textContent ?? "";`)) === "pies");
    await s.run(`const d = document.querySelector(".manuscript .doc"); d.focus();
                 const r = document.createRange(); r.selectNodeContents(d); r.collapse(false);
                 const sel = getSelection(); sel.removeAllRanges(); sel.addRange(r); return true;`);
    await keys(s, ..." w ogrodzie");
    await saved(s);
    assert.equal(await plainOf(s, scenes[2]), "pies w ogrodzie");
    const typed = await storedDocs(s, scenes);
    await openFindReplace(s);
    await clickText(s, `${DIALOG} button`, "Cofnij ostatnią zamianę");
    await s.waitFor("the refusal", () => has(s, ".find-replace-error"));
    assert.equal(await s.text(".find-replace-error"), STALE);
    assert.deepEqual(await storedDocs(s, scenes), typed);
    await closeDialog(s);

    // After a restart there is nothing to undo.
    await t.stopApp(s);
    s = await t.app();
    await openFirstNovel(s);
    await openFindReplace(s);
    assert.equal(await buttonDisabled(s, "Cofnij ostatnią zamianę"), true);
    assert.ok(existsSync(copies));
  },

  async "the author's notes of the novel: filtered, closed and reopened, a link opening the scene on the quote"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    const { scenes } = await novel(s, t, "Uwagi");
    const at = Date.now();
    const note = (id, scene, quote, body, status = "open") => ({
      sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, suggestion, status, created_at) VALUES (?, ?, ?, 'autor', ?, '', ?, ?)",
      params: [id, scene, quote, body, status, at],
    });
    await exec(s, [
      note("n1", scenes[0], "kotłownia", "Sprawdzić, czy w tym domu jest kotłownia.\nI kto w niej pali."),
      note("n2", scenes[1], "kot i kot", "Powtórzenie — zmienić drugie „kot”."),
      note("n3", scenes[2], "kot", "Za krótko.", "resolved"),
    ]);
    await reopenNovel(s);

    await clickText(s, ".menu-button", "Narzędzia ▾");
    await clickText(s, ".menu-item", "Uwagi autora z całej powieści…");
    const dialog = '[role=dialog][aria-label="Uwagi do całej powieści"]';
    await s.waitFor("the notes", () => has(s, `${dialog} .author-note-entry`));
    assert.equal(await s.text(`${dialog} h2`), "Uwagi autora · cała powieść");
    assert.deepEqual(await texts(s, ".author-note-scene"), ["Kocioł", "Spacer"]);
    await t.shot(s, "notes");

    await s.click(`${dialog} input[type=checkbox]`);
    await s.waitFor("the closed note", async () => (await texts(s, ".author-note-scene")).length === 3);
    await clickText(s, ".author-note-status", "Otwórz ponownie");
    await s.waitFor("the note reopened", async () => (await sql(s, "SELECT status FROM ai_comment WHERE id = 'n3'"))[0].status === "open");
    await s.type(`${dialog} input.wide-input`, "KOTŁOWNIA");
    await s.waitFor("the filtered list", async () => (await texts(s, ".author-note-scene")).join() === "Kocioł");
    assert.equal(await s.text(".author-note-body"), "Sprawdzić, czy w tym domu jest kotłownia.\nI kto w niej pali.");

    await clickText(s, ".author-note-scene", "Kocioł");
    await s.waitFor("the dialog closed", async () => !(await has(s, dialog)));
    await s.waitFor("the quote highlighted as the active note in the scene", () =>
      s.run(`return document.querySelector(".manuscript .doc .ai-comment-active")?.textContent === "kotłownia" &&
                    document.querySelector(".tree-row.selected .tree-title")?.textContent === "Kocioł";`),
    );
    await s.waitFor("the notes tab", async () => (await texts(s, ".right-tab.current")).some((x) => x.includes("Uwagi")));
  },
};
