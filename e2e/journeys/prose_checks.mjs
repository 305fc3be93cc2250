// The prose checks in the real app: the toggles of the writing tools bar
// mark repeated words and long sentences in every open editor of a chapter,
// follow the typing and the caret, spare a character's inflected name, and
// the switch is remembered in the preferences.
import assert from "node:assert/strict";

import { createNovel, q } from "../page.mjs";
import { clickRow, clickText, editorReady, exec, keys, reopenNovel, saved, selectedScene, setWindowSize, typeKeys } from "../writing_helpers.mjs";

const LEFT = "\uE012";

/** The marks of one class in each editor of the view, as "text|tooltip". */
function marks(s, className) {
  return s.run(`return [...document.querySelectorAll(".manuscript .ProseMirror")].map((ed) =>
    [...ed.querySelectorAll(${q(`.${className}`)})].map((e) => e.textContent + "|" + e.title));`);
}

/** Puts the caret at the end of the view's editor number `index` and gives it the focus. */
function caretAtEnd(s, index) {
  return s.run(`const ed = document.querySelectorAll(".manuscript .ProseMirror")[${index}];
    ed.focus();
    const range = document.createRange();
    range.selectNodeContents(ed.lastElementChild);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true;`);
}

const rep = (word, later = word) => `${word}|Powtórzenie: „${later}”`;

// 36 words, no word repeated: long, but nothing for the other check.
const LONG =
  "Gdy wreszcie zeszli z przełęczy, mgła rozstąpiła się i ujrzeli dolinę pełną świateł, dymów, " +
  "krzyków dzieci, szczekania psów, turkotu wozów jadących ku rzece oraz dzwonów bijących w dwóch kościołach " +
  "naraz, jakby całe miasto wyglądało właśnie ich.";

export const journeys = {
  async "the toggles mark every open editor of a chapter at once, follow the typing and spare names"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Powtórzenia");
    const now = Date.now();
    await exec(s, [
      {
        sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at) VALUES (?, 'postac', 'Bartłomiej Nowak', '{}', 't-postac', '[]', '', 'a0', ?, ?)",
        params: ["01JCARDBARTLOMIEJ000000000", now, now],
      },
    ]);
    await reopenNovel(s);
    await editorReady(s);
    await typeKeys(s, "Okno było otwarte na ogród. Przez okno wpadał zapach bzu.");
    await saved(s);
    const first = await selectedScene(s);
    await clickText(s, ".tree-add", "+S");
    await s.waitFor("the second scene", async () => (await selectedScene(s)) !== first);
    await editorReady(s);
    await typeKeys(s, `Deszcz padał od rana. Bartłomiej czekał w deszczu, ale Bartłomieja nikt nie szukał. ${LONG}`);
    await saved(s);

    await clickRow(s, "Rozdział 1");
    await s.waitFor("both scenes' editors", () => s.run(`return document.querySelectorAll(".manuscript .ProseMirror").length === 2;`));
    assert.deepEqual(await marks(s, "rep"), [[], []]);

    await clickText(s, ".writing-tools button", "powtórzenia");
    await s.waitFor("the marks in both editors", async () => (await marks(s, "rep")).every((m) => m.length === 2));
    assert.deepEqual(await marks(s, "rep"), [
      [rep("Okno", "okno"), rep("okno")],
      [rep("Deszcz", "deszczu"), rep("deszczu")],
    ]);
    assert.equal(await s.run(`return document.querySelector(".writing-tools button[aria-pressed=true]")?.textContent;`), "powtórzenia");
    assert.ok((await s.run(`return localStorage.getItem("kalamo.prefs");`)).includes('"checkRepeats":true'));

    // A repeat typed now is marked as it is typed.
    await caretAtEnd(s, 0);
    await typeKeys(s, " Okno trzasnęło.");
    await s.waitFor("the typed repeat marked", async () => (await marks(s, "rep"))[0].length === 3);
    assert.deepEqual((await marks(s, "rep"))[0], [rep("Okno", "okno"), rep("okno"), rep("Okno")]);

    // Moving the caret keeps every mark where it was.
    const before = await marks(s, "rep");
    const offset = () => s.run(`return getSelection().anchorOffset;`);
    const end = await offset();
    await keys(s, LEFT, LEFT, LEFT);
    await s.waitFor("the caret moved", async () => (await offset()) === end - 3);
    assert.deepEqual(await marks(s, "rep"), before);

    await clickText(s, ".writing-tools button", "długie zdania");
    await s.waitFor("the long sentence", async () => (await marks(s, "long-sentence"))[1].length === 1);
    assert.deepEqual(await marks(s, "long-sentence"), [[], [`${LONG}|Długie zdanie: 36 słów`]]);
    await saved(s);
    await t.shot(s, "bar-with-marks");
  },
};
