// Alternative versions of a scene in the real app: a copy of the current text
// under a new tab, writing in it, making it current (once, however quickly
// the button is pressed twice) and deleting the version left behind, each
// keeping the replaced text in the scene's history.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

import { assertTidy } from "../page.mjs";
import {
  q,
  has,
  clickText,
  sql,
  typeKeys,
  setWindowSize,
  createNovel,
  saved,
  editorReady,
  counts,
  selectedScene,
  answerMessageBox,
} from "../writing_helpers.mjs";

const tabs = (s) => s.run(`return [...document.querySelectorAll(".variant-tab")].map((e) => e.textContent);`);
const chosenTab = (s) => s.run(`return document.querySelector(".variant-tab.chosen")?.textContent ?? null;`);

async function waitTabs(s, expected, chosen) {
  await s.waitFor(`the tabs ${expected.join(", ")}`, async () => {
    const now = await tabs(s);
    return JSON.stringify(now) === JSON.stringify(expected) && (chosen === undefined || (await chosenTab(s)) === chosen);
  });
}

function messageBoxOpen(title) {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title}$`]).toString().trim() !== "";
  } catch {
    return false;
  }
}

/** Opens the scene's history, waits for an entry ending with the label, and closes it. */
async function historyShows(s, label) {
  await clickText(s, ".inspector-buttons button", "Historia zmian");
  await s.waitFor(`“${label}” in the history`, () =>
    s.run(`return [...document.querySelectorAll(".history-dialog .history-what")].some((e) => e.textContent.endsWith(${q(" · " + label)}));`),
  );
  await clickText(s, ".history-dialog button", "Zamknij");
  await s.waitFor("the history to close", async () => !(await has(s, ".history-dialog")));
}

export const journeys = {
  async "a copy becomes version B, is written in, made current once and the old version deleted, all kept in the history"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Dwie wersje");
    await editorReady(s);
    const first = "Mira czekała na brzegu.";
    await typeKeys(s, first);
    await saved(s);
    const sceneId = await selectedScene(s);
    assert.deepEqual(await tabs(s), []);

    await clickText(s, ".variant-add-button", "+ wariant");
    await clickText(s, ".variant-menu button", "Kopia obowiązującej wersji");
    await waitTabs(s, ["★ Wersja A", "Wersja B"], "Wersja B");
    await s.waitFor("the version's editor with the copy", () =>
      s.run(`return document.querySelector(".manuscript .doc")?.textContent === ${q(first)} && document.activeElement?.classList.contains("doc");`),
    );

    const added = " Łódź nie przypłynęła, więc ruszyła pieszo wzdłuż rzeki.";
    await typeKeys(s, added);
    await saved(s);
    const second = first + added;
    const [variant] = await sql(s, "SELECT id, words FROM scene_variant WHERE scene_id = ?", [sceneId]);
    assert.equal(variant.words, counts(second).words);
    assert.deepEqual(await sql(s, "SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId]), [{ plain: first }]);
    await assertTidy(s, "the version tabs", ".variant-bar button, .variant-line button, .variant-note");
    await t.shot(s, "tabs");

    // Two presses in one moment: one question, one swap.
    await s.run(`const b = [...document.querySelectorAll(".variant-line button")].find((e) => e.textContent === "★ Ustaw jako obowiązującą");
                 b.click(); b.click(); return true;`);
    await answerMessageBox(s, "Zmienić obowiązującą wersję?");
    await waitTabs(s, ["★ Wersja B", "Wersja A"], "★ Wersja B");
    await s.waitFor("the new current text", () => s.run(`return document.querySelector(".manuscript .doc")?.textContent === ${q(second)};`));
    await new Promise((r) => setTimeout(r, 700));
    assert.equal(messageBoxOpen("Zmienić obowiązującą wersję?"), false, "a second question was asked");
    assert.deepEqual(await sql(s, "SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId]), [{ plain: second }]);
    assert.deepEqual(await sql(s, "SELECT name, words FROM scene_variant WHERE id = ?", [variant.id]), [{ name: "Wersja A", words: counts(first).words }]);
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM scene_revision WHERE scene_id = ? AND reason = 'przed-zmiana-wersji'", [sceneId]), [{ n: 1 }]);
    await s.waitFor("the tree's count of B's words", () =>
      s.run(`return document.querySelector(".tree-row.selected .tree-words")?.textContent === ${q(String(counts(second).words))};`),
    );
    await historyShows(s, "przed zmianą obowiązującej wersji");

    await clickText(s, ".variant-tab", "Wersja A");
    await s.waitFor("the former text in its tab", () => s.run(`return document.querySelector(".manuscript .doc")?.textContent === ${q(first)};`));
    await t.shot(s, "alternative");
    await clickText(s, ".variant-line button", "Usuń wersję");
    await answerMessageBox(s, "Usunąć wersję?");
    await waitTabs(s, []);
    assert.deepEqual(await sql(s, "SELECT count(*) AS n FROM scene_variant WHERE scene_id = ?", [sceneId]), [{ n: 0 }]);
    await historyShows(s, "usunięta wersja alternatywna");
  },
};
