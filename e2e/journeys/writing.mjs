// Writing in the real app: typing reaches the file through the save queue,
// closing flushes it, mentions link scenes to cards, revisions come back from
// the history, the tree moves and trashes nodes, and a document the editor
// cannot read survives untouched.
import assert from "node:assert/strict";

import {
  q,
  has,
  clickText,
  sql,
  CTRL,
  ENTER,
  keys,
  typeKeys,
  setWindowSize,
  createNovel,
  openFirstNovel,
  saved,
  editorReady,
  counts,
  localDay,
  selectedScene,
  answerMessageBox,
  exec,
  editorText,
  reopenNovel,
  clickRow,
  dragRow,
  treeTitles,
} from "../writing_helpers.mjs";
import { fileQuery } from "../page.mjs";

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "typed paragraphs with bold and italic are in the file after “zapisano” and after a restart"(t) {
    let s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Pierwsze pióro");
    await editorReady(s);
    await typeKeys(s, "Rano padał deszcz, a **Ola** wyszła z domu.");
    await keys(s, ENTER);
    await typeKeys(s, "Wieczorem *wróciła* do siebie. ");
    await saved(s);

    const sceneId = await selectedScene(s);
    const [row] = await sql(s, "SELECT doc, plain, words, chars FROM scene_text WHERE scene_id = ?", [sceneId]);
    const plain = "Rano padał deszcz, a Ola wyszła z domu.\n\nWieczorem wróciła do siebie. ";
    assert.equal(row.plain, plain);
    assert.deepEqual({ words: row.words, chars: row.chars }, counts(plain));
    const doc = JSON.parse(row.doc);
    assert.deepEqual(doc.content.map((p) => p.type), ["paragraph", "paragraph"]);
    assert.deepEqual(doc.content[0].content[1], { type: "text", marks: [{ type: "bold" }], text: "Ola" });
    assert.deepEqual(doc.content[1].content[1], { type: "text", marks: [{ type: "italic" }], text: "wróciła" });
    assert.deepEqual(await sql(s, "SELECT day, words FROM writing_log"), [{ day: localDay(), words: counts(plain).words }]);
    await t.shot(s, "manuscript-scene");

    // A second scene, and the chapter shown whole.
    await clickText(s, ".tree-add", "+S");
    await s.waitFor("the new scene", async () => (await selectedScene(s)) !== sceneId);
    await editorReady(s);
    await typeKeys(s, "Nazajutrz przyszedł list. Nikt nie wiedział, kto go przyniósł.");
    await saved(s);
    await clickText(s, ".tree-row .tree-title", "Rozdział 1");
    await s.waitFor("the chapter", () => s.run(`return document.querySelectorAll(".manuscript .doc").length === 2 && document.querySelector(".part-title")?.textContent === "Rozdział 1";`));
    await t.shot(s, "manuscript-chapter");
    await clickRow(s, "Scena bez tytułu");

    await t.stopApp(s);
    s = await t.app();
    await openFirstNovel(s);
    await s.waitFor("the text after the restart", () =>
      s.run(`return document.querySelector(".doc")?.textContent === ${q(plain.replace("\n\n", ""))};`),
    );
  },

  async "closing the window right after typing keeps the text, and the caret comes back to its place"(t) {
    let s = await t.app();
    await createNovel(s, "Szybkie zamknięcie");
    await editorReady(s);
    await typeKeys(s, "Ostatnie słowa przed zamknięciem");
    await keys(s, "\uE012", "\uE012", "\uE012"); // three to the left: the caret before "niem"
    await s.run(`window.__kalamoCloseRequested(); return true;`);
    // The typing made a work session, so the close question comes first: leaving without a note.
    const question = `[role=dialog][aria-label="Co dalej następnym razem?"]`;
    await s.waitFor("the window to close", async () => {
      try {
        if (await has(s, question)) await clickText(s, `${question} button`, "Zamknij bez notatki");
        await s.title();
        return false;
      } catch {
        return true;
      }
    });
    await t.stopApp(s);
    // What counts is the file: the text is there before the app runs again.
    assert.deepEqual(fileQuery(t, "SELECT plain FROM scene_text"), [{ plain: "Ostatnie słowa przed zamknięciem" }]);

    s = await t.app();
    await openFirstNovel(s);
    await s.waitFor("the text", async () => (await editorText(s)) === "Ostatnie słowa przed zamknięciem");
    const caret = await s.waitFor("the caret in the text", () =>
      s.run(`const sel = getSelection(); return document.activeElement?.classList.contains("doc") && sel.rangeCount && document.querySelector(".manuscript .doc").contains(sel.anchorNode)
               ? { offset: sel.anchorOffset, collapsed: sel.isCollapsed } : null;`),
    );
    assert.deepEqual(caret, { offset: "Ostatnie słowa przed zamknięciem".length - 3, collapsed: true });
  },

  async "[[ picks a card into the text, links the scene, and the mention follows a rename"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Wzmianki");
    const now = Date.now();
    await exec(s, [
      {
        sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at) VALUES (?, 'postac', 'Mira Łęcka', '{}', 't-postac', '[]', '', 'a0', ?, ?), (?, 'swiat', 'Lublin', '{}', 't-lokacja', '[]', '', 'a0', ?, ?)",
        params: ["01JCARDMIRA0000000000000A1", now, now, "01JCARDLUBLIN000000000000A", now, now],
      },
    ]);
    await reopenNovel(s);
    await editorReady(s);
    await typeKeys(s, "Wtedy [[lec");
    await s.waitFor("the pop-up", () => s.run(`return [...document.querySelectorAll(".mention-drop .picker-item")].map((e) => e.textContent).join("/") === "Mira Łęcka · Postać";`));
    await t.shot(s, "mention-popup");
    await keys(s, ENTER);
    await typeKeys(s, "weszła do domu.");
    await saved(s);
    const sceneId = await selectedScene(s);
    assert.deepEqual(await sql(s, "SELECT to_id, type FROM link WHERE from_id = ?", [sceneId]), [{ to_id: "01JCARDMIRA0000000000000A1", type: "scena-postac" }]);
    const [row] = await sql(s, "SELECT doc, plain FROM scene_text WHERE scene_id = ?", [sceneId]);
    assert.equal(row.plain, "Wtedy Mira Łęcka weszła do domu.");
    if (!(await has(s, ".inspector"))) await s.click('[title="Panel prawy"]');
    await clickText(s, ".right-tab", "Scena");
    await s.waitFor("the chip", () => s.run(`return [...document.querySelectorAll(".chip-open")].map((c) => c.textContent).join() === "Mira Łęcka";`));
    await t.shot(s, "inspector");
    assert.deepEqual(JSON.parse(row.doc).content[0].content[1], {
      type: "mention",
      attrs: { id: "01JCARDMIRA0000000000000A1", label: "Mira Łęcka", mentionSuggestionChar: "@" },
    });

    // Ctrl+click opens the card; a new name shows in the text at once.
    const found = await s.cmd("POST", "/element", { using: "css selector", value: ".manuscript .mention" });
    await s.cmd("POST", "/actions", {
      actions: [
        { type: "key", id: "kb", actions: [{ type: "keyDown", value: CTRL }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: CTRL }] },
        {
          type: "pointer",
          id: "mouse",
          actions: [
            { type: "pointerMove", origin: found, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await s.waitFor("the card view", () => has(s, 'input[placeholder="Imię i nazwisko"]'));
    await s.run(`const i = document.querySelector('input[placeholder="Imię i nazwisko"]'); i.focus(); i.select(); return true;`);
    await typeKeys(s, "Mirosława");
    await saved(s);
    await clickText(s, ".view-tab", "Tekst");
    await s.waitFor("the renamed mention", () => s.run(`return document.querySelector(".manuscript .mention")?.textContent === "Mirosława";`));
    assert.equal(await editorText(s), "Wtedy Mirosława weszła do domu.");
  },

  async "a large deletion keeps the old text, and the history dialog brings it back"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Historia");
    await editorReady(s);
    const words = Array.from({ length: 100 }, (_, i) => ["las", "rzeka", "dom", "łąka"][i % 4]);
    const hundred = words.join(" ");
    // The first save keeps an automatic revision of 60 words; the text then grows to 100.
    await typeKeys(s, words.slice(0, 60).join(" "));
    await saved(s);
    await s.waitFor("the automatic revision", async () => (await sql(s, "SELECT words FROM scene_revision")).length === 1);
    await typeKeys(s, " " + words.slice(60).join(" "));
    await saved(s);
    await s.waitFor("100 words in the file", async () => (await sql(s, "SELECT words FROM scene_text"))[0]?.words === 100);
    await keys(s, [CTRL, "a"]);
    await typeKeys(s, "Zostało tylko to.");
    await saved(s);
    const sceneId = await selectedScene(s);
    const revisions = await sql(s, "SELECT reason, words FROM scene_revision WHERE scene_id = ? ORDER BY created_at", [sceneId]);
    assert.deepEqual(
      revisions.map((r) => [r.reason, r.words]).filter(([reason]) => reason === "przed-duzym-usunieciem"),
      [["przed-duzym-usunieciem", 100]],
      JSON.stringify({ revisions, text: await sql(s, "SELECT words, plain FROM scene_text") }),
    );

    if (!(await has(s, ".inspector"))) await s.click('[title="Panel prawy"]');
    await clickText(s, ".right-tab", "Scena");
    await clickText(s, ".inspector-buttons button", "Historia zmian");
    await s.waitFor("the history", () => has(s, ".history-dialog .history-entry"));
    await clickText(s, ".history-entry .history-what", "100 słów · przed usunięciem dużej części tekstu");
    await s.waitFor("the chosen version", () => s.run(`return (document.querySelector(".history-preview .doc")?.textContent ?? "").startsWith("las rzeka dom łąka");`));
    await t.shot(s, "history-dialog");
    await clickText(s, ".history-dialog button", "Przywróć tę wersję");
    await answerMessageBox(s, "Przywrócić wersję?");
    await s.waitFor("the dialog to close", async () => !(await has(s, ".history-dialog")));
    await s.waitFor("the restored text", async () => (await editorText(s)) === hundred);
    const [row] = await sql(s, "SELECT words FROM scene_text WHERE scene_id = ?", [sceneId]);
    assert.equal(row.words, 100);
    const kept = await sql(s, "SELECT doc FROM scene_revision WHERE scene_id = ? AND reason = 'przed-przywroceniem'", [sceneId]);
    assert.equal(kept.length, 1);
    assert.match(kept[0].doc, /Zostało tylko to\./);
  },

  async "the tree moves scenes and chapters by dragging, and trashes and restores a chapter with its scenes"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Drzewo");
    await clickText(s, ".tree-add", "+R");
    await s.waitFor("two chapters", async () => (await treeTitles(s)).length === 3);
    await clickText(s, ".tree-add", "+S"); // into the new chapter, which is selected
    await s.waitFor("a second scene", async () => (await treeTitles(s)).length === 4);
    await clickText(s, ".tree-add", "+S");
    await s.waitFor("a third scene", async () => (await treeTitles(s)).length === 5);
    // Name the scenes so that rows can be told apart.
    const rename = async (from, to) => {
      await s.run(`const r = [...document.querySelectorAll(".tree-row")].filter((e) => e.querySelector(".tree-title")?.textContent === ${q(from)})[0];
                   r.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })); return true;`);
      await s.waitFor("the rename field", () => has(s, ".tree-rename"));
      await s.run(`document.querySelector(".tree-rename").select(); return true;`);
      await typeKeys(s, to);
      await keys(s, ENTER);
      await s.waitFor(`“${to}”`, async () => (await treeTitles(s)).some((x) => x.trim() === to));
    };
    await rename("Scena bez tytułu", "Świt");
    await rename("Scena bez tytułu", "Południe");
    await rename("Scena bez tytułu", "Zmierzch");
    assert.deepEqual(await treeTitles(s), ["Rozdział 1", "  Świt", "Rozdział 2", "  Południe", "  Zmierzch"]);

    // A scene dropped on the middle of a chapter goes to its end; on an act-less top level it is refused.
    assert.equal(await dragRow(s, "Świt", "Rozdział 2", 0.5), true);
    await s.waitFor("the moved scene", async () => (await treeTitles(s)).join(",") === "Rozdział 1,Rozdział 2,  Południe,  Zmierzch,  Świt");
    assert.equal(await dragRow(s, "Zmierzch", null, 0.5), false);
    // A chapter dropped on the upper edge of another goes before it.
    assert.equal(await dragRow(s, "Rozdział 2", "Rozdział 1", 0.1), true);
    await s.waitFor("the moved chapter", async () => (await treeTitles(s))[0] === "Rozdział 1" && (await treeTitles(s))[1] === "  Południe");
    assert.deepEqual(await treeTitles(s), ["Rozdział 1", "  Południe", "  Zmierzch", "  Świt", "Rozdział 2"]);

    // Delete on the chapter's row, confirmed: the chapter goes to the trash with its three scenes.
    await clickRow(s, "Rozdział 1");
    await s.run(`document.querySelector(".tree-row.selected").focus(); return true;`);
    await keys(s, "\uE017");
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("the chapter gone", async () => (await treeTitles(s)).join(",") === "Rozdział 1");
    const trashed = await sql(s, "SELECT title FROM node WHERE deleted_at IS NOT NULL ORDER BY title");
    assert.deepEqual(trashed.map((r) => r.title), ["", "Południe", "Zmierzch", "Świt"]);
    assert.equal(await s.text(".tree-trash-count"), "1");
    await s.click(".tree-trash");
    await s.waitFor("the trash page", () => has(s, ".trash-entry"));
    await t.shot(s, "tree-and-trash");
    await clickText(s, ".trash-entry button", "Przywróć");
    await s.waitFor("the chapter back", async () => (await treeTitles(s)).length === 5);
    assert.equal(await s.text(".tree-trash-count"), "pusty");
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM node WHERE deleted_at IS NOT NULL"), [{ n: 0 }]);
  },

  async "a stored text the editor cannot read opens read-only and survives a restart"(t) {
    let s = await t.app();
    await createNovel(s, "Nieczytelna");
    const sceneId = await selectedScene(s);
    const stored = JSON.stringify({ type: "doc", content: [{ type: "heading", attrs: { level: 1 }, content: [{ type: "text", text: "Stary nagłówek" }] }, { type: "paragraph", content: [{ type: "text", text: "Tekst sprzed lat." }] }] });
    await exec(s, [{ sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, 5, 31, 1)", params: [sceneId, stored, "Stary nagłówek\n\nTekst sprzed lat."] }]);
    await reopenNovel(s);
    await s.waitFor("the message", () => has(s, ".broken-doc-message"));
    assert.match(await s.text(".broken-doc-message"), /nieznany rodzaj fragmentu „heading”/);
    assert.equal(await has(s, ".manuscript [contenteditable=true]"), false);
    await t.shot(s, "broken-document");
    await typeKeys(s, "nic");
    await t.stopApp(s);

    s = await t.app();
    await openFirstNovel(s);
    await s.waitFor("the message again", () => has(s, ".broken-doc-message"));
    assert.deepEqual(await sql(s, "SELECT doc FROM scene_text WHERE scene_id = ?", [sceneId]), [{ doc: stored }]);
  },
};
