// The threads mode in the real app: a new open thread, a mystery listed from
// its earliest scene, the matrix dot of a chapter's scenes, a scene's role in
// the file, a solved mystery leaving the list, and colours that stay when
// another thread goes to the trash.
import assert from "node:assert/strict";
import { KEY, answerMessageBox, assertTidy, clickText, createNovel, has, keys, q, query, setWindowSize, texts, waitGone } from "../page.mjs";

const TITLES = ["Przyjazd", "Burza", "List", "Noc", "Wyjazd"];

async function choose(s, css, value) {
  await s.run(`const sel = document.querySelector(${q(css)}); sel.value = ${q(value)};
               sel.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
}

/** The select of a thread field, by its label. */
async function field(s, label) {
  const id = await s.waitFor(`the field “${label}”`, () =>
    s.run(`const l = [...document.querySelectorAll(".thread-detail .card-field label")].find((e) => e.textContent.trim() === ${q(label)});
           return l ? l.htmlFor : null;`),
  );
  return `[id=${q(id)}]`;
}

/** Titles the selected scene through the inspector. */
async function titleScene(s, title) {
  await s.waitFor("the inspector's title", () =>
    s.run(`const f = [...document.querySelectorAll(".inspector-field")].find((f) => f.querySelector(".inspector-label")?.textContent === "Tytuł");
           const input = f?.querySelector("input"); if (!input) return false; input.id = "scene-title-field"; return true;`),
  );
  await s.type("#scene-title-field", title);
  await s.waitFor(`the card titled ${title}`, async () => (await texts(s, ".scene-card-title")).includes(title));
}

/** Links the shown thread to a scene through the detail's picker. */
async function linkScene(s, title) {
  await s.type('.thread-detail input[placeholder="dodaj scenę…"]', title);
  await s.waitFor(`the picker's “${title}”`, () =>
    s.run(`const el = [...document.querySelectorAll(".thread-detail .picker-item")].find((e) => e.textContent.trim().startsWith(${q(title + " ·")}));
           if (!el) return false; el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true })); el.click(); return true;`),
  );
  await s.waitFor(`the scene “${title}” in the list`, async () => (await texts(s, ".thread-scene-row .scene-link-title")).includes(title));
}

const rowOf = (name) => `[...document.querySelectorAll(".tm-row")].find((r) => r.querySelector(".tm-name-text")?.textContent === ${q(name)})`;

async function rowText(s, name) {
  return s.run(`return ${rowOf(name)}?.querySelector(".tm-name")?.textContent ?? null;`);
}

async function dots(s, name) {
  return s.run(`return [...(${rowOf(name)}?.querySelectorAll(".tm-dot") ?? [])].map((d) => ({ title: d.title, size: d.getBoundingClientRect().width, colour: getComputedStyle(d).backgroundColor }));`);
}

async function newThread(s, name) {
  await clickText(s, ".threads-toolbar button", "+ Nowy wątek");
  await s.waitFor("the new thread's name field focused", () =>
    s.run(`return document.activeElement?.getAttribute("aria-label") === "Nazwa wątku" && document.activeElement.value === "";`),
  );
  await s.type(".thread-detail-name input", name);
  await s.waitFor(`the row “${name}”`, async () => (await rowText(s, name)) !== null);
}

const TIDY = ".threads-toolbar > *, .thread-section-title, .open-thread-title, .open-thread-foot > *, .card-field-head > *, .thread-scene-row > *";

export const journeys = {
  async "a mystery from a new thread to solved: its earliest scene, a chapter's dot, a role in the file, colours kept"(t) {
    const s = await t.app();
    await createNovel(s, "Wątki");
    await choose(s, ".layout-choice select", "planowanie");
    await s.waitFor("the board", () => has(s, ".plan-board"), 60000);

    // Chapter 1 with four scenes, chapter 2 with one.
    for (let i = 0; i < 3; i++) await clickText(s, ".plan-add button", "+ Scena");
    await s.waitFor("four scene cards", async () => (await texts(s, ".scene-card-title")).length === 4);
    await clickText(s, ".plan-add button", "+ Rozdział");
    await clickText(s, ".plan-add button", "+ Scena");
    await s.waitFor("five scene cards", async () => (await texts(s, ".scene-card-title")).length === 5);
    const cardIds = await s.run(`return [...document.querySelectorAll(".scene-card")].map((c) => c.dataset.id);`);
    for (let i = 0; i < 5; i++) {
      await s.click(`.scene-card[data-id="${cardIds[i]}"]`);
      await titleScene(s, TITLES[i]);
    }
    const ids = Object.fromEntries((await query(s, "SELECT id, title FROM node WHERE kind = 'scene'")).map((r) => [r.title, r.id]));

    await clickText(s, ".plan-modes button", "Wątki");
    await s.waitFor("the empty matrix text", async () => (await texts(s, ".threads-empty")).length === 1);

    // Another thread first, then the mystery: second by order key, so its colour is the palette's second.
    await newThread(s, "Romans Ewy");
    await newThread(s, "Kto napisał list");
    const stan = await field(s, "Stan");
    assert.equal(await s.run(`return document.querySelector(${q(stan)}).value;`), "otwarty");
    assert.equal(await rowText(s, "Kto napisał list"), "Kto napisał list · wątek");

    await choose(s, await field(s, "Rodzaj"), "tajemnica");
    await s.waitFor("the open mysteries", async () => (await texts(s, ".thread-section-title")).includes("Otwarte tajemnice i obietnice (1)"));
    assert.deepEqual(await texts(s, ".open-thread-foot > span:last-child"), ["brak scen"]);

    // Scene 3, then scene 1: "od:" names the earlier in the book.
    await linkScene(s, "List");
    await s.waitFor("od: List", async () => (await texts(s, ".open-thread-foot > span:last-child")).join() === "od: List");
    await linkScene(s, "Przyjazd");
    await s.waitFor("od: Przyjazd", async () => (await texts(s, ".open-thread-foot > span:last-child")).join() === "od: Przyjazd");

    // All four scenes of chapter 1: the largest dot.
    await linkScene(s, "Burza");
    await linkScene(s, "Noc");
    await s.waitFor("the dot of four scenes", async () => (await dots(s, "Kto napisał list")).some((d) => d.title === "Rozdział 1: 4 sceny"));
    const [dot] = await dots(s, "Kto napisał list");
    assert.deepEqual(dot, { title: "Rozdział 1: 4 sceny", size: 18, colour: "rgb(79, 127, 168)" });
    assert.deepEqual(await texts(s, ".thread-scene-row .scene-link-title"), ["Przyjazd", "Burza", "List", "Noc"]);

    // The role of scene 3 is the link's label in the file.
    await choose(s, `.thread-scene-row select[aria-label=${q("Rola sceny „List” w wątku")}]`, "zwrot");
    const thread = (await query(s, "SELECT id FROM entity WHERE name = 'Kto napisał list'"))[0].id;
    await s.waitFor("the role in the file", async () => {
      const rows = await query(s, "SELECT attrs FROM link WHERE from_id = ? AND to_id = ? AND type = 'scena-watek'", [ids.List, thread]);
      return rows.length === 1 && JSON.parse(rows[0].attrs).label === "zwrot";
    });

    await s.run(`document.activeElement?.blur(); return true;`);
    await waitGone(s, "the picker's list to close", ".picker-drop");
    await setWindowSize(s, 1400, 900);
    await assertTidy(s, "the threads mode", TIDY);
    await t.shot(s, "threads-mode");
    await setWindowSize(s, 900, 600);
    await assertTidy(s, "the threads mode at 900×600", TIDY);
    await t.shot(s, "threads-mode-900x600");
    await setWindowSize(s, 1400, 900);

    // Solved: out of the open list, the status after its type.
    await choose(s, stan, "rozwiązany");
    await s.waitFor("the open list gone", async () => !(await texts(s, ".thread-section-title")).some((x) => x.startsWith("Otwarte")));
    assert.equal(await rowText(s, "Kto napisał list"), "Kto napisał list · tajemnica, rozwiązany");
    const stored = await query(s, "SELECT fields FROM entity WHERE id = ?", [thread]);
    assert.deepEqual(JSON.parse(stored[0].fields).values, { status: "rozwiązany", typ: "tajemnica" });

    // The other thread to the trash: this one keeps its colour.
    await s.run(`${rowOf("Romans Ewy")}.click(); return true;`);
    await s.waitFor("the other thread's detail", () => s.run(`return document.querySelector(".thread-detail-name input")?.value === "Romans Ewy";`));
    await clickText(s, ".thread-detail button", "Do kosza");
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("one row left", async () => (await texts(s, ".tm-name-text")).join() === "Kto napisał list");
    assert.equal(await has(s, ".thread-detail"), false);
    assert.deepEqual((await dots(s, "Kto napisał list"))[0], dot);
    await t.shot(s, "threads-after-trash");

    // Real keys on the matrix: one tab stop, → to the dot, Enter shows the thread again.
    await s.run(`document.querySelector(".threads-toolbar button").focus(); return true;`);
    await keys(s, KEY.tab);
    await s.waitFor("the matrix focused", () => s.run(`return document.activeElement?.getAttribute("aria-label") === "Wątki w rozdziałach";`));
    await keys(s, "\uE014");
    const active = () => s.run(`const id = document.activeElement.getAttribute("aria-activedescendant"); return id && document.getElementById(id)?.getAttribute("aria-label");`);
    await s.waitFor("the dot active", async () => (await active()) === "Rozdział 1: 4 sceny");
    assert.equal(await s.run(`return getComputedStyle(document.querySelector(".tm-dot.active")).outlineStyle;`), "solid");
    await t.shot(s, "threads-matrix-focus");
    await keys(s, KEY.enter);
    await s.waitFor("the thread's detail", () => s.run(`return document.querySelector(".thread-detail-name input")?.value === "Kto napisał list";`));
  },
};
