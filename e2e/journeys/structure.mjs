// The plot-structure mode in the real app: the picker of schemes, a scheme's
// beats against where the assigned scenes fall (by number, then by words once
// most scenes hold text), the warning, moving, adding and deleting beats, the
// scheme remembered across a restart, and deleting schemes back to the picker.
import assert from "node:assert/strict";
import { closeNovel } from "../ai_helpers.mjs";
import { seedBook, P } from "../consistency_helpers.mjs";
import { answerMessageBox, assertTidy, clickText, createNovel, has, openNovel, q, query, setWindowSize, texts } from "../page.mjs";
import { clickRow, editorReady, saved, typeKeys } from "../writing_helpers.mjs";

// ---- helpers ---------------------------------------------------------------

/** A paragraph of n words. */
const words = (n) => P.doc(P.p(Array.from({ length: n }, () => "las").join(" ") + "."));

/**
 * Ten scenes, seven with words: S1–S7 hold 10, 30, 10, 20, 10, 10 and 6
 * words. Once S8 gets 4 words, the book of 100 words puts the scenes at
 * 5, 25, 45, 60, 75, 85, 93 and 98%.
 */
const BOOK = {
  chapters: [
    {
      title: "Rozdział próbny",
      scenes: [10, 30, 10, 20, 10, 10, 6, 0, 0, 0].map((n, i) => ({ title: `S${i + 1}`, ...(n ? { doc: words(n) } : {}) })),
    },
  ],
};

const TITLE = "Konstrukcja";
const PICKER_TEXT =
  "Wybierz schemat, według którego chcesz sprawdzać konstrukcję powieści. Możesz mieć kilka naraz — to tylko pomoc, niczego nie narzuca.";
const PARTS =
  ".structure-toolbar > *, .scheme-card-name, .scheme-card-foot, .beat-where > *, .beat-head button, .beat-scenes .chip, .structure-add, .plan-modes button";

const beat = (title) => `section.beat[aria-label=${q(title)}]`;

async function showStructure(s) {
  await clickText(s, ".view-tab", "Plan");
  await clickText(s, ".plan-modes button", "Struktura");
  await s.waitFor("the structure mode", () => has(s, ".structure-view"));
}

const beatTitles = (s) => s.run(`return [...document.querySelectorAll("input.beat-title")].map((i) => i.value);`);

/** What the beat shows on its left: the usual place and the scenes' mean, with the mean's style. */
const where = (s, title) =>
  s.run(`const row = document.querySelector(${q(beat(title))});
    const mean = row.querySelector(".beat-mean");
    return { usual: row.querySelector(".beat-where > span:not(.beat-mean)")?.textContent ?? null,
             mean: mean?.textContent ?? null, far: mean?.classList.contains("far") ?? false,
             weight: mean ? getComputedStyle(mean).fontWeight : null };`);

const chips = (s, title) => texts(s, `${beat(title)} .chip-open`);

/** Assigns a scene to a beat through its picker: typed, then Enter on the first entry. */
async function assign(s, title, scene, hint) {
  const input = `${beat(title)} .picker input`;
  await s.type(input, scene);
  await s.waitFor(`the entry ${scene} · ${hint}`, async () => (await texts(s, `${beat(title)} .picker-item`))[0] === `${scene} · ${hint}`);
  await s.type(input, "\uE007");
  await s.waitFor(`the chip ${scene}`, async () => (await chips(s, title)).includes(`${scene} · ${hint}`));
  await s.run(`const i = document.querySelector(${q(input)}); i.blur(); return true;`);
}

async function unassign(s, title, scene) {
  await s.run(`const chip = [...document.querySelectorAll(${q(`${beat(title)} .chip`)})].find((c) => c.querySelector(".chip-open").textContent.startsWith(${q(scene + " ·")}));
    chip.querySelector(".chip-remove").click(); return true;`);
  await s.waitFor(`${scene} unassigned`, async () => !(await chips(s, title)).some((c) => c.startsWith(scene + " ·")));
}

/** Presses a button of the beat by its tooltip (clicked in the page: the sticky mode bar may cover the row). */
async function rowButton(s, title, label) {
  const css = `${beat(title)} button[title=${q(label)}]`;
  await s.waitFor(`“${label}” of ${title}`, () => s.run(`const b = document.querySelector(${q(css)}); if (!b || b.disabled) return false; b.click(); return true;`));
}

/** The window at two sizes, with the element css (when given) scrolled into the middle. */
async function shots(t, s, label, css) {
  for (const [w, h] of [
    [1400, 900],
    [900, 600],
  ]) {
    await setWindowSize(s, w, h);
    if (css) await s.run(`document.querySelector(${q(css)}).scrollIntoView({ block: "center" }); return true;`);
    await assertTidy(s, `${label} at ${w}×${h}`, PARTS);
    await t.shot(s, w === 1400 ? label : `${label}-${w}x${h}`);
  }
  await setWindowSize(s, 1400, 900);
}

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "schemes and beats"(t) {
    let s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, TITLE);
    const ids = await seedBook(s, BOOK);
    await closeNovel(s);
    await openNovel(s, TITLE);

    // No scheme yet: the picker, and no way back from it.
    await showStructure(s);
    assert.equal(await s.text(".scheme-picker-text"), PICKER_TEXT);
    assert.deepEqual(await texts(s, ".scheme-picker-foot button"), []);
    const cards = await texts(s, ".scheme-card-name");
    assert.equal(cards.length, 8);
    assert.equal(cards.at(-1), "Własny schemat");
    assert.deepEqual(await texts(s, ".scheme-card.own .scheme-card-text"), ["Pusty — dodasz własne punkty."]);
    await shots(t, s, "picker");

    await clickText(s, ".scheme-card-name", "Struktura trzech aktów");
    await s.waitFor("nine beats", async () => (await beatTitles(s)).length === 9);
    assert.equal((await where(s, "Ekspozycja")).usual, "~0%");
    assert.match(await s.text(".structure-hint"), / Scen bez przypisania: 10 z 10\.$/);
    const [threeActs] = await query(s, "SELECT id FROM plot_structure");

    // Seven of ten scenes hold words: positions by number, the seventh at 6/9.
    await assign(s, "Kulminacja", "S7", "67%");
    assert.deepEqual(await where(s, "Kulminacja"), { usual: "~88%", mean: "u Ciebie 67%", far: true, weight: "700" });

    // An eighth scene written in the editor: positions by words.
    await clickText(s, ".view-tab", "Tekst");
    await clickRow(s, "S8");
    await editorReady(s);
    await typeKeys(s, "Rano wszyscy wyjechali stąd.");
    await saved(s);
    assert.equal((await query(s, "SELECT words FROM scene_text WHERE scene_id = ?", [ids.S8]))[0].words, 4);
    await showStructure(s);
    assert.deepEqual(await chips(s, "Kulminacja"), ["S7 · 93%"]);
    assert.deepEqual(await where(s, "Kulminacja"), { usual: "~88%", mean: "u Ciebie 93%", far: false, weight: "400" });

    // A beat at 25%: scenes at 5% and 85% average 45%, far off; at 25% and 45%, 35%, near enough.
    await assign(s, "Pierwszy punkt zwrotny", "S1", "5%");
    await assign(s, "Pierwszy punkt zwrotny", "S6", "85%");
    assert.deepEqual(await where(s, "Pierwszy punkt zwrotny"), { usual: "~25%", mean: "u Ciebie 45%", far: true, weight: "700" });
    await shots(t, s, "scheme-warning", beat("Pierwszy punkt zwrotny"));
    await unassign(s, "Pierwszy punkt zwrotny", "S1");
    await unassign(s, "Pierwszy punkt zwrotny", "S6");
    await assign(s, "Pierwszy punkt zwrotny", "S2", "25%");
    await assign(s, "Pierwszy punkt zwrotny", "S3", "45%");
    assert.deepEqual(await where(s, "Pierwszy punkt zwrotny"), { usual: "~25%", mean: "u Ciebie 35%", far: false, weight: "400" });
    assert.match(await s.text(".structure-hint"), / Scen bez przypisania: 7 z 10\.$/);
    const links = await query(s, "SELECT l.from_id FROM link l JOIN plot_beat b ON b.id = l.to_id WHERE l.type = 'scena-punkt' AND b.title = ? ORDER BY l.from_id", [
      "Pierwszy punkt zwrotny",
    ]);
    assert.deepEqual(links.map((r) => r.from_id), [ids.S2, ids.S3].sort());

    // Move a beat down, add one after it, delete another after the question.
    await rowButton(s, "Ekspozycja", "W dół");
    await s.waitFor("Ekspozycja second", async () => (await beatTitles(s))[1] === "Ekspozycja");
    await rowButton(s, "Ekspozycja", "Dodaj punkt poniżej");
    await s.waitFor("a new beat third", async () => (await beatTitles(s))[2] === "Nowy punkt");
    await s.waitFor("the new beat's title focused", () => s.run(`return document.activeElement === document.querySelectorAll("input.beat-title")[2];`));
    assert.deepEqual(await where(s, "Nowy punkt"), { usual: null, mean: null, far: false, weight: null });
    await rowButton(s, "Komplikacje", "Usuń punkt");
    await answerMessageBox(s, "Usunąć punkt?");
    await s.waitFor("Komplikacje gone", async () => !(await beatTitles(s)).includes("Komplikacje"));
    const expected = [
      "Wydarzenie inicjujące",
      "Ekspozycja",
      "Nowy punkt",
      "Pierwszy punkt zwrotny",
      "Narastanie konfliktu",
      "Punkt środkowy",
      "Drugi punkt zwrotny / kryzys",
      "Kulminacja",
      "Rozwiązanie",
    ];
    assert.deepEqual(await beatTitles(s), expected);
    const stored = await query(s, "SELECT title FROM plot_beat WHERE structure_id = ? ORDER BY sort_key", [threeActs.id]);
    assert.deepEqual(stored.map((r) => r.title), expected);

    // Another scheme, chosen: after a restart it is shown, not the oldest.
    await clickText(s, ".structure-toolbar button", "+ Inny schemat");
    await s.waitFor("the picker with a way back", async () => (await texts(s, ".scheme-picker-foot button")).includes("Anuluj"));
    await clickText(s, ".scheme-card-name", "Piramida Freytaga");
    await s.waitFor("Freytag's beats", async () => (await beatTitles(s))[0] === "Wprowadzenie");
    await t.stopApp(s);
    s = await t.app();
    await setWindowSize(s, 1400, 900);
    await openNovel(s, TITLE);
    await showStructure(s);
    await s.waitFor("Freytag's beats after the restart", async () => (await beatTitles(s))[0] === "Wprowadzenie");
    assert.equal(await s.run(`const sel = document.querySelector(".structure-toolbar select"); return sel.options[sel.selectedIndex].text;`), "Piramida Freytaga");

    // Deleting the shown scheme falls back to the oldest; deleting that brings the picker back.
    await clickText(s, ".structure-toolbar button", "Usuń schemat");
    await answerMessageBox(s, "Usunąć schemat?");
    await s.waitFor("the three acts again", async () => (await beatTitles(s))[0] === "Wydarzenie inicjujące");
    await clickText(s, ".structure-toolbar button", "Usuń schemat");
    await answerMessageBox(s, "Usunąć schemat?");
    await s.waitFor("the picker", () => has(s, ".scheme-picker"));
    assert.deepEqual(await texts(s, ".scheme-picker-foot button"), []);
    assert.deepEqual(await query(s, "SELECT id FROM plot_structure"), []);
    assert.deepEqual(await query(s, "SELECT id FROM link WHERE type = 'scena-punkt'"), []);
    // The scenes stay.
    assert.equal((await query(s, "SELECT COUNT(*) AS n FROM node WHERE parent_id = ? AND deleted_at IS NULL", [ids["Rozdział próbny"]]))[0].n, 10);
  },
};
