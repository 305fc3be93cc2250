// Organising scenes in the real app: a scene split at the caret gives its
// second half, plan, links and notes to a new scene after it; a scene merged
// with the next one takes its text, comments and their discussions, and the
// next one goes to the trash; refusals are shown under the buttons.
import assert from "node:assert/strict";
import { caretAt, clickText, createNovel, has, organiseScene, q, setWindowSize, texts } from "../page.mjs";
import { answerMessageBox, editorReady, editorText, exec, reopenNovel, selectedScene, sql, treeTitles } from "../writing_helpers.mjs";

let serial = 0;
/** A fresh id of the program's shape (26 characters of the base-32 alphabet). */
const id = () => `01HZ${String(++serial).padStart(4, "0")}${Date.now().toString().padStart(18, "0")}`;

const text = (t, ...marks) => (marks.length ? { type: "text", text: t, marks } : { type: "text", text: t });
const para = (...content) => ({ type: "paragraph", content });
const note = (commentId, kind = "autor") => ({ type: "aiComment", attrs: { id: commentId, kind } });

/** The scene's text written as the editor stores it. */
const storeText = (sceneId, doc, plain) => ({
  sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, 1)",
  params: [sceneId, JSON.stringify(doc), plain, plain.split(/\s+/).filter(Boolean).length, plain.length],
});

const newScene = (sceneId, parentId, title, sortKey) => [
  { sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, '', ?, 1, 1)", params: [sceneId, parentId, title, sortKey] },
  { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [sceneId] },
];

const comment = (commentId, sceneId, quote, category, body) => ({
  sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, created_at) VALUES (?, ?, ?, ?, ?, 1)",
  params: [commentId, sceneId, quote, category, body],
});

/**
 * Keeps the host busy for a while with short queries queued behind whatever
 * the page asks next, so an operation's cover stays up long enough to be
 * seen; the window still paints between them.
 */
async function queueSlowQueries(s, count) {
  const slow = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) SELECT count(*) AS n FROM c";
  await s.run(`for (let i = 0; i < ${count}; i++) window.webkit.messageHandlers.kalamo.postMessage(${q(JSON.stringify({ cmd: "db_query", args: { sql: slow, params: [] } }))});
    return true;`);
}

async function selectRow(s, title) {
  await clickText(s, ".tree-row .tree-title", title);
  await s.waitFor(`“${title}” selected`, () => s.run(`return document.querySelector(".tree-row.selected .tree-title")?.textContent === ${q(title)};`));
  await editorReady(s);
}

/** The labels of the selected scene's history. */
async function historyOf(s) {
  if (!(await has(s, ".inspector"))) await s.click('[title="Panel prawy"]');
  await clickText(s, ".right-tab", "Scena");
  await clickText(s, ".inspector-buttons button", "Historia zmian");
  await s.waitFor("the history", () => has(s, ".history-dialog .history-entry"));
  const labels = await texts(s, ".history-entry .history-what");
  await s.run(`document.querySelector(".history-dialog .dialog-close").click(); return true;`);
  await s.waitFor("the history to close", async () => !(await has(s, ".history-dialog")));
  return labels;
}

export const journeys = {
  async "a scene split at the caret continues in a new scene with the links, the plan and the note; the caret at the start is refused"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Burzowa noc");
    const burza = await s.waitFor("the first scene", () => selectedScene(s));
    const [{ parent_id: chapter, sort_key: key }] = await sql(s, "SELECT parent_id, sort_key FROM node WHERE id = ?", [burza]);
    const [ola, tajemnica, structure, beat, swit, noteId] = [id(), id(), id(), id(), id(), id()];
    await exec(s, [
      { sql: "UPDATE node SET title = 'Burza' WHERE id = ?", params: [burza] },
      { sql: "UPDATE scene SET goal = 'Zdążyć przed deszczem', status = 'szkic' WHERE node_id = ?", params: [burza] },
      storeText(
        burza,
        { type: "doc", content: [para(text("Nad jeziorem zerwał się wiatr.")), para(text("Ola "), text("biegła", note(noteId)), text(" do domu."))] },
        "Nad jeziorem zerwał się wiatr.\n\nOla biegła do domu.",
      ),
      ...newScene(swit, chapter, "Świt", key + "V"),
      storeText(swit, { type: "doc", content: [para(text("Rano było cicho."))] }, "Rano było cicho."),
      { sql: "INSERT INTO entity (id, kind, name, sort_key, created_at, updated_at) VALUES (?, 'postac', 'Ola', 'a0', 1, 1)", params: [ola] },
      { sql: "INSERT INTO entity (id, kind, name, sort_key, created_at, updated_at) VALUES (?, 'watek', 'Tajemnica listu', 'a0', 1, 1)", params: [tajemnica] },
      { sql: "INSERT INTO plot_structure (id, name, created_at) VALUES (?, 'Trzy akty', 1)", params: [structure] },
      { sql: "INSERT INTO plot_beat (id, structure_id, title, sort_key) VALUES (?, ?, 'Punkt zwrotny', 'a0')", params: [beat, structure] },
      ...[
        [ola, "scena-postac"],
        [tajemnica, "scena-watek"],
        [beat, "scena-punkt"],
      ].map(([to, type]) => ({ sql: "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, ?, '{}', 1)", params: [id(), burza, to, type] })),
      comment(noteId, burza, "biegła", "autor", "Tu zwolnić tempo."),
    ]);
    await reopenNovel(s);
    await selectRow(s, "Burza");
    await s.waitFor("the stored text", async () => (await editorText(s)) === "Nad jeziorem zerwał się wiatr.|Ola biegła do domu.");

    // The caret at the start of the second paragraph, which holds the note.
    await caretAt(s, 1, 0);
    await organiseScene(s, "Podziel przy kursorze…", "Podziel scenę");
    await queueSlowQueries(s, 20);
    const covered = await s.waitFor("the cover", () =>
      s.run(`const cover = document.querySelector(".busy-cover");
        return cover && { text: cover.textContent, editable: document.querySelector(".manuscript .doc").isContentEditable };`),
    );
    assert.deepEqual(covered, { text: "Zapisuję zmiany…", editable: false });
    await s.waitFor("the new scene selected", async () => (await selectedScene(s)) !== burza && (await editorText(s)) === "Ola biegła do domu.");
    const created = await selectedScene(s);
    assert.deepEqual(await treeTitles(s), ["Rozdział 1", "  Burza", "  Burza — ciąg dalszy", "  Świt"]);
    assert.deepEqual(
      await sql(s, "SELECT to_id, type FROM link WHERE from_id = ? ORDER BY type", [created]),
      [
        { to_id: ola, type: "scena-postac" },
        { to_id: beat, type: "scena-punkt" },
        { to_id: tajemnica, type: "scena-watek" },
      ],
    );
    assert.deepEqual(await sql(s, "SELECT goal, status FROM scene WHERE node_id = ?", [created]), [{ goal: "Zdążyć przed deszczem", status: "szkic" }]);
    // The note now points at a copy belonging to the new scene; the original record stays.
    const [copy] = await sql(s, "SELECT id, body FROM ai_comment WHERE scene_id = ?", [created]);
    assert.equal(copy.body, "Tu zwolnić tempo.");
    const [{ doc }] = await sql(s, "SELECT doc FROM scene_text WHERE scene_id = ?", [created]);
    assert.deepEqual(JSON.parse(doc).content, [para(text("Ola "), text("biegła", note(copy.id)), text(" do domu."))]);
    assert.deepEqual(await sql(s, "SELECT scene_id FROM ai_comment WHERE id = ?", [noteId]), [{ scene_id: burza }]);
    assert.ok(await has(s, `.manuscript .doc [data-comment-id=${q(copy.id)}]`), "the note is marked in the new scene's text");

    await selectRow(s, "Burza");
    await s.waitFor("the first half", async () => (await editorText(s)) === "Nad jeziorem zerwał się wiatr.");
    assert.ok((await historyOf(s)).some((label) => label.endsWith("przed podziałem sceny")));

    // With the caret at the very start there is no text before it.
    await caretAt(s, 0, 0);
    await organiseScene(s, "Podziel przy kursorze…", "Podziel scenę");
    await s.waitFor("the refusal", () => has(s, ".scene-actions-error"));
    assert.equal(await s.text(".scene-actions-error"), "Po obu stronach kursora musi być tekst.");
    assert.equal(await s.run(`return document.querySelector(".manuscript .doc").isContentEditable;`), true);
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM node WHERE kind = 'scene'"), [{ n: 3 }]);
    await t.shot(s, "refused");
  },

  async "a scene merged with the next one takes its text and the discussion of its comment, which outlives the purged trash; the last scene is refused"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Noc i świt");
    const noc = await s.waitFor("the first scene", () => selectedScene(s));
    const [{ parent_id: chapter, sort_key: key }] = await sql(s, "SELECT parent_id, sort_key FROM node WHERE id = ?", [noc]);
    const [swit, chapter2, dzien, commentId] = [id(), id(), id(), id()];
    const [{ sort_key: chapterKey }] = await sql(s, "SELECT sort_key FROM node WHERE id = ?", [chapter]);
    await exec(s, [
      { sql: "UPDATE node SET title = 'Przed świtem' WHERE id = ?", params: [noc] },
      storeText(noc, { type: "doc", content: [para(text("Cisza przed burzą."))] }, "Cisza przed burzą."),
      ...newScene(swit, chapter, "Świt", key + "V"),
      storeText(swit, { type: "doc", content: [para(text("Słońce", note(commentId, "ai")), text(" wstało nad wsią."))] }, "Słońce wstało nad wsią."),
      comment(commentId, swit, "Słońce", "styl", "Banalny początek."),
      { sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES (?, ?, 'user', 'Czy to naprawdę banał?', 10)", params: [id(), `comment:${commentId}`] },
      { sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES (?, ?, 'assistant', 'Tak, lepiej zacząć od dźwięku.', 20)", params: [id(), `comment:${commentId}`] },
      { sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, NULL, 'chapter', 'Dzień', '', ?, 1, 1)", params: [chapter2, chapterKey + "V"] },
      ...newScene(dzien, chapter2, "Południe", "a0"),
    ]);
    await reopenNovel(s);
    await selectRow(s, "Przed świtem");

    await organiseScene(s, "Połącz z następną…", "Połącz sceny");
    await s.waitFor("the joined text", async () => (await editorText(s)) === "Cisza przed burzą.|Słońce wstało nad wsią.");
    assert.equal(await selectedScene(s), noc);
    assert.deepEqual(await treeTitles(s), ["Rozdział 1", "  Przed świtem", "Dzień", "  Południe"]);
    assert.equal(await s.text(".tree-trash-count"), "1");
    assert.deepEqual(
      await sql(s, "SELECT scene_id, reason FROM scene_revision WHERE reason = 'przed-polaczeniem' ORDER BY scene_id = ?", [swit]),
      [
        { scene_id: noc, reason: "przed-polaczeniem" },
        { scene_id: swit, reason: "przed-polaczeniem" },
      ],
    );
    assert.ok((await historyOf(s)).some((label) => label.endsWith("przed połączeniem scen")));

    // Purging the trashed scene takes its comment with it, but not the copy's discussion.
    await s.click(".tree-trash");
    await s.waitFor("the trash page", () => has(s, ".trash-entry"));
    await clickText(s, ".trash-entry button", "Usuń na zawsze");
    await answerMessageBox(s, "Usunąć na zawsze?");
    await s.waitFor("the empty trash", async () => (await s.text(".tree-trash-count")) === "pusty");
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM ai_comment WHERE id = ?", [commentId]), [{ n: 0 }]);
    await selectRow(s, "Przed świtem");
    await clickText(s, ".right-tab", "Uwagi");
    await s.waitFor("the copied comment", () => has(s, ".comment-card .comment-discuss"));
    await clickText(s, ".comment-card .comment-discuss", "💬 Dyskusja");
    await s.waitFor("the discussion", async () => (await texts(s, ".discussion-message")).length === 2);
    assert.deepEqual(await texts(s, ".discussion-message"), ["Czy to naprawdę banał?", "Tak, lepiej zacząć od dźwięku."]);

    // Now the last scene of its chapter: the next chapter's scene does not count.
    await organiseScene(s, "Połącz z następną…", "Połącz sceny");
    await s.waitFor("the refusal", () => has(s, ".scene-actions-error"));
    assert.equal(await s.text(".scene-actions-error"), "Brak następnej sceny w tym rozdziale.");
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM node WHERE deleted_at IS NOT NULL"), [{ n: 0 }]);
    await t.shot(s, "merge-refused");
  },
};
