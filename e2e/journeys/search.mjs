// The project search in the real app: one query over scenes and cards,
// diacritics and case ignored, Enter selecting the match in the text, a card
// hit opening the card, and a word just typed found once it is saved.
import assert from "node:assert/strict";
import { KEY, clickText, createNovel, has, keys, q, setWindowSize, texts } from "../page.mjs";

const RESULTS = ".search-results[data-query]";

async function saved(s) {
  await s.waitFor("“zapisano”", async () => (await s.run(`return document.querySelector(".save-status")?.textContent ?? "";`)) === "zapisano");
}

/** Ctrl+F from wherever the focus is; the dialog's field takes the focus with its text selected. */
async function openSearch(s) {
  await keys(s, [KEY.ctrl, "f"]);
  await s.waitFor("the search dialog", () => has(s, ".search-dialog input"));
  await s.waitFor("the texts read", () => has(s, RESULTS));
  await s.waitFor("the focus in the search field", () => s.run(`return document.activeElement === document.querySelector(".search-dialog input");`));
}

/** Types a query over what the field holds and waits for its results. */
async function search(s, query) {
  await s.run(`document.querySelector(".search-dialog input").select(); return true;`);
  await keys(s, ...[...query]);
  await s.waitFor(`the results for “${query}”`, () => s.run(`return document.querySelector(${q(RESULTS)})?.dataset.query === ${q(query)};`));
  return s.run(`return document.querySelector(".search-status")?.textContent ?? "";`);
}

/** The text of a field of the scene inspector or a card, found by its label, typed into as the author would. */
async function typeIntoField(s, labelCss, label, text) {
  await s.waitFor(`the field “${label}”`, () =>
    s.run(`const l = [...document.querySelectorAll(${q(labelCss)})].find((e) => e.textContent.trim().startsWith(${q(label)}));
           const f = l && (l.closest("label")?.querySelector("input, textarea") ?? (l.htmlFor ? document.getElementById(l.htmlFor) : null));
           if (!f) return false; f.focus(); return document.activeElement === f;`),
  );
  await keys(s, ...[...text]);
}

/** Clicks the theme button (light → dark → system) until the window shows the theme. */
async function themed(s, theme) {
  await s.waitFor(`the ${theme} theme`, () =>
    s.run(`if (document.documentElement.dataset.theme === ${q(theme)}) return true;
           document.querySelector(".theme-button").click(); return false;`),
  );
}

export const journeys = {
  async "lodz finds Łódź six times in a scene and a character; Enter selects it in the text, a click opens the card"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Noc");

    // The scene: its title and goal in the inspector, its text in the editor.
    if (!(await has(s, ".inspector"))) await s.click('[title="Panel prawy"]');
    await clickText(s, ".right-tab", "Scena");
    await typeIntoField(s, ".inspector-label", "Tytuł", "Łódź nocą");
    await s.waitFor("the scene's title", async () => (await texts(s, ".tree-title")).includes("Łódź nocą"));
    await typeIntoField(s, ".inspector-label", "Cel sceny", "Dotrzeć do Łodzi");
    await s.waitFor("the scene editor", () => has(s, ".manuscript .doc"));
    await s.run(`document.querySelector(".manuscript .doc").focus(); return true;`);
    await keys(s, ..."Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ.");
    await saved(s);

    // A character born there.
    await clickText(s, ".view-tab", "Postacie");
    await s.click(".card-list .add-card");
    await s.waitFor("the new card's name field", () => s.run(`return document.activeElement?.closest(".card-name") != null;`));
    await keys(s, ..."Anna");
    await typeIntoField(s, ".card-field label", "Biografia", "Urodzony w Łodzi.");
    await saved(s);
    await clickText(s, ".view-tab", "Tekst");
    await s.waitFor("the scene editor", () => has(s, ".manuscript .doc"));

    await openSearch(s);
    assert.equal(await s.run(`return document.querySelector(".search-dialog input").placeholder;`), "Szukaj w całej powieści, postaciach, świecie i notatkach…");
    assert.equal(await search(s, "l"), "Wpisz co najmniej 2 litery. Wielkość liter i polskie znaki nie mają znaczenia („lodz” znajdzie „Łódź”).");
    assert.equal(await search(s, "lodz"), "Znaleziono 6 razy w 2 miejscach.");
    assert.deepEqual(await texts(s, ".search-group h3"), ["Sceny (1)", "Postacie (1)"]);
    assert.deepEqual(await texts(s, ".search-hit-head"), ["Łódź nocą · Rozdział 1 · 5×", "Anna · Postać"]);
    assert.deepEqual(await texts(s, ".search-hit mark"), ["Łodz", "Łódź", "LODZ", "Łodz"]);
    assert.deepEqual(await texts(s, ".search-snippet"), [
      "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ.",
      "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ.",
      "…cił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ.",
      "Biografia: Urodzony w Łodzi.",
    ]);
    await t.shot(s, "search-results");
    await themed(s, "dark");
    await t.shot(s, "search-results-dark");
    await themed(s, "light");

    // Enter opens the scene with the first match selected in the text.
    await s.run(`document.querySelector(".search-dialog input").focus(); return true;`);
    await keys(s, KEY.enter);
    await s.waitFor("the dialog to close", async () => !(await has(s, ".search-dialog")));
    await s.waitFor("the match selected in the text", () => s.run(`return document.getSelection().toString() === "Łodz";`));
    assert.ok(await s.run(`return document.querySelector(".manuscript .doc").contains(document.getSelection().anchorNode);`));

    // The query is kept; the character's hit opens the card.
    await openSearch(s);
    assert.equal(await s.run(`const i = document.querySelector(".search-dialog input"); return [i.value, i.selectionStart, i.selectionEnd].join();`), "lodz,0,4");
    await s.waitFor("the hits", async () => (await texts(s, ".search-hit-title")).includes("Anna"));
    await clickText(s, ".search-hit-title", "Anna");
    await s.waitFor("the dialog to close", async () => !(await has(s, ".search-dialog")));
    await s.waitFor("the card", () => s.run(`return document.querySelector(".card-name input")?.value === "Anna";`));
    assert.deepEqual(await texts(s, ".view-tab.current"), ["Postacie"]);

    // A word just typed is found once the top bar says it is saved.
    await clickText(s, ".view-tab", "Tekst");
    await s.waitFor("the scene editor", () => has(s, ".manuscript .doc"));
    await s.run(`const d = document.querySelector(".manuscript .doc"); d.focus();
                 const r = document.createRange(); r.selectNodeContents(d); r.collapse(false);
                 const sel = document.getSelection(); sel.removeAllRanges(); sel.addRange(r); return true;`);
    await keys(s, ..." Żurawiejka.");
    await saved(s);
    await openSearch(s);
    assert.equal(await search(s, "zurawiejk"), "Znaleziono 1 razy w 1 miejscach.");
    assert.deepEqual(await texts(s, ".search-hit mark"), ["Żurawiejk"]);
    await keys(s, KEY.esc);
    await s.waitFor("the dialog to close", async () => !(await has(s, ".search-dialog")));
  },
};
