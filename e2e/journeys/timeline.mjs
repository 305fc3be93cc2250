// The timeline in the real app: moving scenes in story time by dragging rows,
// a drop between tied rows, back to book order, and the column choice kept
// across a restart. The book's own order never changes here.
import assert from "node:assert/strict";
import { answerMessageBox, assertTidy, clickText, createNovel, has, keys, openNovel, q, query, setWindowSize, texts } from "../page.mjs";

const TITLES = ["Jeden", "Dwa", "Trzy", "Cztery", "Pięć"];

async function choose(s, css, value) {
  await s.run(`const sel = document.querySelector(${q(css)}); sel.value = ${q(value)};
               sel.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
}

async function waitSaved(s) {
  await s.waitFor("zapisano", async () => (await s.run(`return document.querySelector(".save-status")?.textContent ?? "";`)) === "zapisano");
}

/** The inspector's input under a label, given an id to be typed into. */
async function inspectorInput(s, label) {
  const id = "inspector-" + label.replace(/[^a-z]+/gi, "-");
  await s.waitFor(`the inspector's “${label}”`, () =>
    s.run(`const f = [...document.querySelectorAll(".inspector-field")].find((f) => f.querySelector(".inspector-label")?.textContent === ${q(label)});
           const input = f?.querySelector("input, textarea"); if (!input) return false; input.id = ${q(id)}; return true;`),
  );
  return "#" + id;
}

/** Links the selected scene to a card made on the spot through the inspector's picker. */
async function linkNew(s, placeholder, name) {
  await s.type(`input[placeholder=${q(placeholder)}]`, name);
  await clickText(s, ".picker-item", `+ Utwórz „${name}”`);
  await s.waitFor(`the chip “${name}”`, async () => (await texts(s, ".chip")).some((c) => c.startsWith(name)));
}

/** Links the selected scene to an existing card through the inspector's picker. */
async function linkExisting(s, placeholder, name) {
  await s.type(`input[placeholder=${q(placeholder)}]`, name);
  await s.waitFor(`the picker's “${name}”`, () =>
    s.run(`const el = [...document.querySelectorAll(".picker-item")].find((e) => e.textContent.trim().startsWith(${q(name)}));
           if (!el) return false; el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true })); el.click(); return true;`),
  );
  await s.waitFor(`the chip “${name}”`, async () => (await texts(s, ".chip")).some((c) => c.startsWith(name)));
}

const rowTitles = (s) => texts(s, ".timeline .tl-title");
const flashbacks = (s) => s.run(`return [...document.querySelectorAll(".tl-row")].filter((r) => r.querySelector(".tl-flashback")).map((r) => r.querySelector(".tl-title").textContent);`);

/** The ids of the scenes by title, from the file. */
async function sceneIds(s) {
  const rows = await query(s, "SELECT id, title FROM node WHERE kind = 'scene'");
  return Object.fromEntries(rows.map((r) => [r.title, r.id]));
}

async function keysByTitle(s) {
  const rows = await query(s, "SELECT title, chrono_key FROM node JOIN scene ON scene.node_id = node.id ORDER BY node.sort_key");
  return Object.fromEntries(rows.map((r) => [r.title, r.chrono_key]));
}

/**
 * Drags the row of scene `from` over the upper or lower half of the row of
 * `to` through the page's drag events and drops it there; with `hold` it
 * stays over the row (for a picture) until `release` gives it up with Escape.
 */
async function dragRow(s, ids, from, to, side, hold = false) {
  const accepted = await s.run(`
    const row = (id) => document.querySelector('.tl-row[data-id="' + id + '"]');
    const from = row(${q(ids[from])}), to = row(${q(ids[to])});
    const box = to.getBoundingClientRect();
    const data = new DataTransfer();
    const at = { clientX: box.left + 200, clientY: box.top + box.height * (${q(side)} === "before" ? 0.25 : 0.75) };
    const fire = (el, type, extra = {}) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, ...extra }));
    fire(from, "dragstart");
    await new Promise((r) => requestAnimationFrame(r));
    const refused = fire(to, "dragover", at);
    await new Promise((r) => requestAnimationFrame(r));
    if (${hold}) { window.__heldDrag = { from, to, fire, at }; return !refused; }
    fire(to, "drop", at);
    fire(from, "dragend");
    return !refused;`);
  assert.ok(accepted, `the drop on “${to}” is accepted`);
}

async function release(s) {
  await s.run(`const { from, to, fire, at } = window.__heldDrag;
               window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
               await new Promise((r) => requestAnimationFrame(r));
               fire(to, "drop", at); fire(from, "dragend"); delete window.__heldDrag; return true;`);
}

const TIDY = ".timeline-bar > *, .tl-head .tl-cell";

export const journeys = {
  async "scenes moved in story time by dragging, a drop between tied rows, back to book order; the column choice kept"(t) {
    let s = await t.app();
    await createNovel(s, "Oś czasu");
    await choose(s, ".layout-choice select", "planowanie");
    await s.waitFor("the board", () => has(s, ".plan-board"));
    for (let i = 0; i < 4; i++) await clickText(s, ".plan-add button", "+ Scena");
    await s.waitFor("five scene cards", async () => (await texts(s, ".scene-card-title")).length === 5);
    const cardIds = await s.run(`return [...document.querySelectorAll(".scene-card")].map((c) => c.dataset.id);`);
    for (let i = 0; i < 5; i++) {
      await s.click(`.scene-card[data-id="${cardIds[i]}"]`);
      await s.type(await inspectorInput(s, "Tytuł"), TITLES[i]);
      await s.waitFor(`the card titled ${TITLES[i]}`, async () => (await texts(s, ".scene-card-title")).includes(TITLES[i]));
      // characters, a place and a thread for the columns
      if (i === 0) {
        await linkNew(s, "dodaj postać…", "Mira");
        await linkNew(s, "dodaj postać…", "Olgierd Wielkopolski-Zawadzki");
        await linkNew(s, "dodaj miejsce…", "Latarnia");
        await linkNew(s, "dodaj wątek…", "Zaginiony list");
      }
      if (i === 2) await linkExisting(s, "dodaj postać…", "Mira");
      if (i === 3) await linkNew(s, "dodaj wątek…", "Sekret latarnika");
      if (i === 4) await linkExisting(s, "dodaj wątek…", "Zaginiony list");
    }
    await waitSaved(s);
    const ids = await sceneIds(s);
    const bookOrder = await query(s, "SELECT id, parent_id, sort_key FROM node ORDER BY id");

    // Five scenes: book order, no flashback.
    await clickText(s, ".plan-modes button", "Oś czasu");
    await s.waitFor("the timeline", () => has(s, '[role="grid"][aria-label="Oś czasu"]'));
    assert.deepEqual(await rowTitles(s), TITLES);
    assert.deepEqual(await flashbacks(s), []);
    assert.deepEqual(await s.run(`return [...document.querySelectorAll(".tl-colhead")].map((h) => h.title);`), ["Mira", "Olgierd Wielkopolski-Zawadzki"]);
    assert.deepEqual(await s.run(`return [...document.querySelectorAll('.tl-row[data-id="${ids.Jeden}"] .tl-dot')].map((d) => d.title);`), [
      "Mira — Latarnia",
      "Olgierd Wielkopolski-Zawadzki — Latarnia",
    ]);
    // Names read bottom to top and a long one is cut at about 104 px.
    const head = await s.run(`const n = document.querySelectorAll(".tl-colname")[1]; const r = n.getBoundingClientRect();
      return { height: r.height, width: r.width, cut: n.scrollHeight > n.clientHeight + 1, mode: getComputedStyle(n).writingMode, turn: getComputedStyle(n).transform };`);
    assert.ok(head.height <= 105 && head.height > 90 && head.width < 30 && head.cut, JSON.stringify(head));
    assert.equal(head.mode, "vertical-rl");
    assert.notEqual(head.turn, "none");
    await setWindowSize(s, 1400, 900);
    await assertTidy(s, "the timeline", TIDY);

    // The 4th before the 1st: key 0, first, marked as a flashback.
    await dragRow(s, ids, "Cztery", "Jeden", "before");
    await s.waitFor("“Cztery” first", async () => (await rowTitles(s))[0] === "Cztery");
    await s.waitFor("its key in the file", async () => (await keysByTitle(s)).Cztery === 0);
    await s.run(`document.activeElement?.blur(); return true;`);
    assert.deepEqual(await flashbacks(s), ["Cztery"]);
    assert.equal(await s.run(`return document.querySelector(".tl-flashback").title;`), "Retrospekcja");
    await t.shot(s, "flashback-characters");

    // The 5th between the 1st and the 2nd: 1.5, and the inspector says so.
    await dragRow(s, ids, "Pięć", "Jeden", "after");
    await s.waitFor("“Pięć” after “Jeden”", async () => (await rowTitles(s)).join() === "Cztery,Jeden,Pięć,Dwa,Trzy");
    assert.equal((await keysByTitle(s))["Pięć"], 1.5);
    await s.click(`.tl-row[data-id="${ids["Pięć"]}"]`);
    const chrono = await inspectorInput(s, "Kolejność w chronologii");
    await s.waitFor("the inspector's 1,5", () => s.run(`return document.querySelector(${q(chrono)}).value === "1,5";`));

    // A drop line while a row is held over another; Escape gives the drag up and nothing is written.
    await dragRow(s, ids, "Trzy", "Jeden", "before", true);
    await s.waitFor("the drop line", () => has(s, `.tl-row.drop-before[data-id="${ids.Jeden}"]`));
    assert.ok(await has(s, `.tl-row.dragging[data-id="${ids.Trzy}"]`));
    await t.shot(s, "drop-line");
    await release(s);
    await s.waitFor("the drag given up", async () => !(await has(s, ".tl-row.dragging, .tl-row.drop-before, .tl-row.drop-after")));
    assert.equal((await keysByTitle(s)).Trzy, null);

    // Tied rows: "Trzy" typed at 2 shares its place with "Dwa"; "Pięć" dropped between them lands there.
    await s.click(`.tl-row[data-id="${ids.Trzy}"]`);
    await s.waitFor("the inspector of “Trzy”", () => s.run(`return document.querySelector(".inspector-field input")?.value === "Trzy";`));
    await s.type(await inspectorInput(s, "Kolejność w chronologii"), "2");
    await s.waitFor("the typed key", async () => (await keysByTitle(s)).Trzy === 2);
    await s.waitFor("“Trzy” after “Dwa”", async () => (await rowTitles(s)).join() === "Cztery,Jeden,Pięć,Dwa,Trzy");
    await dragRow(s, ids, "Pięć", "Dwa", "after");
    await s.waitFor("“Pięć” between the tied rows", async () => (await rowTitles(s)).join() === "Cztery,Jeden,Dwa,Pięć,Trzy");
    const tied = await keysByTitle(s);
    assert.ok(2 < tied["Pięć"] && tied["Pięć"] < tied.Trzy && tied.Trzy < 3, JSON.stringify(tied));

    // The keyboard's active row, drawn focused.
    await s.run(`document.querySelector(".timeline").focus(); return true;`);
    await keys(s, "\uE013", "\uE013");
    await s.waitFor("a focused row", () => has(s, `.timeline.focused .tl-row.active[data-id="${ids.Dwa}"]`));
    await t.shot(s, "focused-row");

    // Threads as columns, in their colours.
    await clickText(s, ".timeline-bar .segmented button", "Wątki");
    await s.waitFor("thread columns", async () =>
      (await s.run(`return [...document.querySelectorAll(".tl-colhead")].map((h) => h.title);`)).join() === "Zaginiony list,Sekret latarnika",
    );
    const colours = await s.run(`return [...document.querySelectorAll('.tl-row[data-id="${ids["Pięć"]}"] .tl-dot, .tl-row[data-id="${ids.Cztery}"] .tl-dot')].map((d) => d.style.background);`);
    assert.equal(colours.length, 2);
    assert.notEqual(colours[0], colours[1]);
    await assertTidy(s, "the timeline with threads", TIDY);
    await t.shot(s, "threads");

    // Back to book order after "Tak": every key NULL in the file.
    await clickText(s, ".timeline-bar button", "Kolejność jak w książce");
    await answerMessageBox(s, "Wyczyścić chronologię?");
    await s.waitFor("book order", async () => (await rowTitles(s)).join() === TITLES.join());
    assert.deepEqual(await flashbacks(s), []);
    assert.deepEqual(Object.values(await keysByTitle(s)), [null, null, null, null, null]);
    // The tree's order never changed.
    assert.deepEqual(await query(s, "SELECT id, parent_id, sort_key FROM node ORDER BY id"), bookOrder);
    await s.click('.plan-modes button[role="tab"]');
    await s.waitFor("the board", () => has(s, ".plan-board"));
    assert.deepEqual(await texts(s, ".scene-card-title"), TITLES);

    // "Wątki" is kept across a restart.
    await clickText(s, ".plan-modes button", "Oś czasu");
    await s.waitFor("the timeline", () => has(s, ".timeline"));
    await t.stopApp(s);
    s = await t.app();
    await openNovel(s, "Oś czasu");
    // The plan mode is remembered; the view opens as the layout says.
    if (!(await has(s, ".plan-view"))) await clickText(s, ".view-tab", "Plan");
    await s.waitFor("the timeline again", () => has(s, ".timeline"));
    assert.equal(await s.run(`return [...document.querySelectorAll(".timeline-bar .segmented button")].find((b) => b.textContent === "Wątki").getAttribute("aria-pressed");`), "true");
    assert.equal(await s.run(`return localStorage.getItem("kalamo.timelineCols");`), "watki");
  },
};
