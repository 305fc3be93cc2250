// The application shell in the real app: the project list, the main window,
// closing with its backup, the backup dialog, preferences kept across
// restarts, help and the first-run tour.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { answerMessageBox, clickText, fileQuery, has, hostCall, keys, q, setWindowSize, waitGone } from "../page.mjs";
import { editorReady, saved, typeKeys } from "../writing_helpers.mjs";

// ---- helpers ---------------------------------------------------------------

const CTRL = "\uE009";
const F1 = "\uE031";
const ESC = "\uE00C";
const RIGHT = "\uE014";

/** Creates a novel from the project list as a first-time author would (the tour not yet done). */
async function createNovel(s, title) {
  await s.waitFor("the title field", () => has(s, 'input[placeholder="Tytuł nowej powieści"]'));
  await s.type('input[placeholder="Tytuł nowej powieści"]', title);
  await s.click(".new-project button[type=submit]");
  await s.waitFor("the main window", async () => (await s.title()) === `${title} — Kalamo`);
}

/** The page is zoomed by `scale`: its width in CSS pixels times the zoom is the window's, whatever size the window has. */
async function zoomIs(s, scale) {
  const { width } = await s.cmd("GET", "/window/rect");
  return s.run(`return Math.abs(window.innerWidth * ${scale} - ${width}) < 2;`);
}

/** Ends the tour with "Pomiń" once it shows. */
async function skipTour(s) {
  await s.waitFor("the tour", () => has(s, ".tour"));
  await clickText(s, ".tour button", "Pomiń");
  await waitGone(s, "the tour to end", ".tour");
}

function filesIn(dir) {
  return existsSync(dir) ? readdirSync(dir) : [];
}

/** The backup files of a project (by its file path) in the data folder's "kopie". */
function backupsOf(t, projectPath) {
  const stem = projectPath.split("/").pop().replace(/\.kalamo$/, "");
  return filesIn(join(t.folders.data, "kopie", stem));
}

/** The main window has run its first-showing step (tour or greeting). */
async function settled(s) {
  await s.waitFor("the main window to settle", () => has(s, ".main-window[data-settled]"));
}

/** Opens the project menu and chooses an entry. */
async function menu(s, entry) {
  await s.click(".project-name-button");
  await clickText(s, ".project-menu .menu-item", entry);
}

/**
 * Nothing in the bars is clipped or drawn over its neighbour, and the page
 * does not scroll sideways.
 */
async function assertTidy(s, where) {
  const problems = await s.run(`
    const out = [];
    if (document.documentElement.scrollWidth > window.innerWidth) out.push("the page scrolls sideways");
    // Under a dialog or the tour only what lies on top counts.
    const top = document.querySelector(".tour, .dialog-backdrop") ?? document;
    const boxes = [...top.querySelectorAll(".top-bar button, .top-bar .save-status, .work-toolbar > *, .right-tab, .dialog-head h2, .dialog-foot > *, .menu-item, .tour-buttons > *")]
      .filter((e) => e.offsetParent !== null);
    for (const e of boxes) {
      if (e.scrollWidth > e.clientWidth + 1 && !e.matches(".project-name-button, .emergency-status"))
        out.push("clipped: " + e.textContent.trim());
    }
    const rects = boxes.map((e) => [e, e.getBoundingClientRect()]);
    for (let i = 0; i < rects.length; i++)
      for (let j = i + 1; j < rects.length; j++) {
        const [a, ra] = rects[i], [b, rb] = rects[j];
        if (a.contains(b) || b.contains(a)) continue;
        const overlap = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 1 && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 1;
        if (overlap) out.push("overlap: " + a.textContent.trim() + " / " + b.textContent.trim());
      }
    return out;`);
  assert.deepEqual(problems, [], `${where}: ${problems.join("; ")}`);
}

/** Screenshots at the usual and the smallest window size, each checked for tidiness. */
async function shots(t, s, label) {
  await setWindowSize(s, 1400, 900);
  await assertTidy(s, `${label} at 1400×900`);
  await t.shot(s, label);
  await setWindowSize(s, 900, 600);
  await assertTidy(s, `${label} at 900×600`);
  await t.shot(s, `${label}-900x600`);
  await setWindowSize(s, 1400, 900);
}

function projectFiles(t) {
  return filesIn(join(t.folders.data, "projekty")).filter((f) => f.endsWith(".kalamo"));
}

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "a novel is created from an empty data folder"(t) {
    const s = await t.app();
    await s.waitFor("the empty list", async () => (await s.text("#empty")) === "Nie masz jeszcze żadnej powieści.");
    assert.equal(await s.run(`return document.activeElement.placeholder;`), "Tytuł nowej powieści");
    assert.equal(await s.run(`return document.querySelector(".new-project button").disabled;`), true);
    await shots(t, s, "project-list-empty");

    await createNovel(s, "Dom nad rozlewiskiem");
    assert.equal(await s.run(`return document.querySelector(".project-title").textContent;`), "Dom nad rozlewiskiem");
    const files = projectFiles(t);
    assert.equal(files.length, 1);
    const path = join(t.folders.data, "projekty", files[0]);
    const [version] = await hostCall(s, "db_query", { sql: "PRAGMA user_version", params: [] });
    assert.equal(version.user_version, 9);
    const nodes = await hostCall(s, "db_query", { sql: "SELECT id, kind, parent_id FROM node ORDER BY kind", params: [] });
    assert.deepEqual(nodes.map((n) => n.kind), ["chapter", "scene"]);
    assert.equal(nodes[1].parent_id, nodes[0].id);
    assert.equal(await s.run(`return localStorage.getItem(${q("kalamo.selected." + path)});`), nodes[1].id);
    await skipTour(s);
    await shots(t, s, "main-light");
  },

  async "closing takes the closing backup; after a restart the novel is listed first and opening backs it up"(t) {
    let s = await t.app();
    await createNovel(s, "Starsza");
    await skipTour(s);
    await menu(s, "Zamknij powieść (lista projektów)");
    await s.waitFor("the project list", () => has(s, ".project-item"));
    await createNovel(s, "Najnowsza");
    await settled(s);
    const [newest] = await hostCall(s, "list_projects");
    assert.equal(newest.name, "Najnowsza");
    assert.deepEqual(backupsOf(t, newest.path), []);

    // The same handler the host calls on the window's close request.
    await s.run(`window.__kalamoCloseRequested(); return true;`);
    await s.waitFor("the closing backup", () => backupsOf(t, newest.path).some((f) => f.endsWith("__zamkniecie.kalamo")));
    await t.stopApp(s);

    s = await t.app();
    await s.waitFor("the list", () => has(s, ".project-item"));
    const names = await s.run(`return [...document.querySelectorAll(".project-item .project-name")].map((e) => e.textContent);`);
    assert.deepEqual(names, ["Najnowsza", "Starsza"]);
    await shots(t, s, "project-list");
    await s.click(".project-item");
    await s.waitFor("the novel", async () => (await s.title()) === "Najnowsza — Kalamo");
    assert.ok(backupsOf(t, newest.path).some((f) => f.endsWith("__otwarcie.kalamo")));
  },

  async "a backup made by hand is restored, and the state before it is kept as a copy"(t) {
    const s = await t.app();
    await createNovel(s, "Kopie i powroty");
    await skipTour(s);
    await editorReady(s);
    await typeKeys(s, "Tekst sprzed kopii.");
    await saved(s);
    const [project] = await hostCall(s, "list_projects");
    await menu(s, "Zrób kopię zapasową teraz");
    await s.waitFor("the note", async () => (await s.text(".menu-note")) === "Kopia zapasowa zrobiona.");
    assert.ok(backupsOf(t, project.path).some((f) => f.endsWith("__recznie.kalamo")));
    await s.click(".project-name-button"); // closes the menu

    // A change after the copy, which the restore takes back.
    await menu(s, "Zmień tytuł powieści…");
    await s.run(`const i = document.querySelector(".dialog input"); i.select(); return true;`);
    await s.type(".dialog input", "Tytuł po kopii");
    await clickText(s, ".dialog-foot button", "Zapisz");
    await s.waitFor("the new title", async () => (await s.title()) === "Kopie i powroty Tytuł po kopii — Kalamo" || (await s.title()) === "Tytuł po kopii — Kalamo");
    const changed = await s.title();
    await editorReady(s);
    await typeKeys(s, " Dopisane po kopii.");
    await saved(s);

    await menu(s, "Kopie zapasowe i przywracanie…");
    await s.waitFor("the list of copies", () => has(s, ".backup-row"));
    assert.match(await s.text(".backup-meta"), /^ręczna · \d+ KB$/);
    await shots(t, s, "backup-dialog");
    await s.click(".backup-row button");
    await answerMessageBox(s, "Przywrócić kopię?");
    await waitGone(s, "the dialog to close", ".backup-dialog");
    await s.waitFor("the restored title", async () => (await s.title()) === "Kopie i powroty — Kalamo");
    assert.notEqual(changed, await s.title());
    assert.ok(backupsOf(t, project.path).some((f) => f.endsWith("__przed-przywroceniem.kalamo")));

    await menu(s, "Kopie zapasowe i przywracanie…");
    await s.waitFor("the new copy listed", async () =>
      (await s.run(`return [...document.querySelectorAll(".backup-meta")].map((e) => e.textContent).join("|");`)).includes("przed przywróceniem kopii"),
    );
    // The file itself holds the copy's text and title, read once the app is gone.
    await t.stopApp(s);
    assert.deepEqual(fileQuery(t, "SELECT plain FROM scene_text"), [{ plain: "Tekst sprzed kopii." }]);
    assert.deepEqual(fileQuery(t, "SELECT value FROM meta WHERE key = 'name'"), [{ value: "Kopie i powroty" }]);
  },

  async "theme, zoom and preferences stay after a restart"(t) {
    let s = await t.app();
    await createNovel(s, "Ustawienia");
    await skipTour(s);
    await s.click(".theme-button"); // system → light
    await s.click(".theme-button"); // light → dark
    assert.equal(await s.run(`return document.documentElement.dataset.theme;`), "dark");
    await shots(t, s, "main-dark");
    await keys(s, [CTRL, "="], [CTRL, "="]);
    await s.waitFor("the zoomed interface", () => zoomIs(s, 1.2));
    await menu(s, "Wygląd i pisanie…");
    await s.waitFor("the preferences", () => has(s, ".prefs-dialog"));
    await s.run(`const sel = document.querySelector('select[aria-label="Krój tekstu powieści"]');
      sel.value = "georgia"; sel.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
    await clickText(s, ".segmented button", "Odstęp (jak w Wordzie)");
    await t.stopApp(s);

    s = await t.app();
    await s.waitFor("the dark theme again", async () => (await s.run(`return document.documentElement.dataset.theme ?? null;`)) === "dark");
    await s.waitFor("the zoom again", () => zoomIs(s, 1.2));
    const prefs = JSON.parse(await s.run(`return localStorage.getItem("kalamo.prefs");`));
    assert.deepEqual([prefs.theme, prefs.uiScale, prefs.editorFont, prefs.indent], ["dark", 1.2, "georgia", false]);
    await keys(s, [CTRL, "0"]);
    await s.waitFor("the zoom reset", () => zoomIs(s, 1));
    await s.click(".project-item");
    await settled(s);
    assert.equal(await has(s, ".tour"), false);
    await menu(s, "Wygląd i pisanie…");
    await s.waitFor("the preferences", () => has(s, ".prefs-dialog"));
    assert.equal(await s.run(`return document.querySelector('select[aria-label="Krój tekstu powieści"]').value;`), "georgia");
    await shots(t, s, "preferences-dark");
  },

  async "F1 opens the help; the tour comes once, and never again after Pomiń"(t) {
    let s = await t.app();
    await createNovel(s, "Pierwszy raz");
    await s.waitFor("the tour", () => has(s, ".tour"));
    assert.equal(await s.text(".tour-title"), "Witaj w Kalamo!");
    await t.shot(s, "tour-1");
    await keys(s, RIGHT);
    await s.waitFor("step 2", async () => (await s.text(".tour-title")) === "Tu piszesz");
    await t.shot(s, "tour-2");
    await keys(s, RIGHT);
    await s.waitFor("step 3", async () => (await s.text(".tour-title")) === "Zakładki");
    await setWindowSize(s, 900, 600);
    await t.shot(s, "tour-3-900x600");
    await setWindowSize(s, 1400, 900);
    await t.shot(s, "tour-3");
    await clickText(s, ".tour button", "Pomiń");
    await waitGone(s, "the tour to end", ".tour");

    await keys(s, F1);
    await s.waitFor("the help", () => has(s, ".help-dialog"));
    assert.equal(await s.text(".help-topic.open .help-topic-title"), "▾ Pisanie");
    await shots(t, s, "help");
    await keys(s, ESC);
    await waitGone(s, "the help to close", ".help-dialog");

    await menu(s, "Zamknij powieść (lista projektów)");
    await createNovel(s, "Drugi raz");
    await settled(s);
    assert.equal(await has(s, ".tour"), false);
    await t.stopApp(s);

    s = await t.app();
    await s.waitFor("the list", () => has(s, ".project-item"));
    await s.click(".project-item");
    await settled(s);
    assert.equal(await has(s, ".tour"), false);
  },
};
