// Cards, their relations, the relation map and the plan board in the real app.
import assert from "node:assert/strict";
import {
  KEY,
  answerMessageBox,
  assertTidy,
  clickText,
  createNovel,
  has,
  openNovel,
  q,
  query,
  setWindowSize,
  texts,
  waitGone,
} from "../page.mjs";

// ---- helpers ---------------------------------------------------------------

async function view(s, label) {
  await clickText(s, ".view-tab", label);
}

/** Shows the right panel (the relations of a card view) when it is hidden. */
async function showRightPanel(s) {
  if (!(await has(s, ".right-panel"))) await s.click('button[title="Panel prawy"]');
  await s.waitFor("the right panel", () => has(s, ".right-panel"));
}

/** The input of a card field, found by its label. */
async function fieldInput(s, label) {
  const id = await s.waitFor(`the field “${label}”`, () =>
    s.run(`const l = [...document.querySelectorAll(".card-field label")].find((e) => e.firstChild && e.firstChild.textContent.trim() === ${q(label)});
           return l ? l.htmlFor : null;`),
  );
  return "#" + CSS_escape(id);
}

function CSS_escape(id) {
  return id.replace(/([^a-zA-Z0-9_-])/g, "\\$1");
}

/** Adds a card with "+" (or a group's "+") and types its name into the page. */
async function addCard(s, addButtonCss, name) {
  await s.click(addButtonCss);
  await s.waitFor("the new card's name field", () => s.run(`return document.activeElement && document.activeElement.closest(".card-name") !== null;`));
  await s.type(".card-name input", name);
  await s.waitFor(`the list to show “${name}”`, async () => (await texts(s, ".card-row-name")).includes(name));
}

async function selectRow(s, name) {
  await clickText(s, ".card-row-name", name);
  await s.waitFor(`the page of “${name}”`, () => s.run(`return document.querySelector(".card-name input")?.value === ${q(name)};`));
}

async function cardRow(s, name) {
  const rows = await query(s, "SELECT * FROM entity WHERE name = ?", [name]);
  assert.equal(rows.length, 1, `one card named ${name}`);
  return { ...rows[0], fields: JSON.parse(rows[0].fields), tags: JSON.parse(rows[0].tags) };
}

async function waitSaved(s) {
  await s.waitFor("zapisano", async () => (await s.run(`return document.querySelector(".save-status")?.textContent ?? "";`)) === "zapisano");
}

async function shots(t, s, label, css) {
  await setWindowSize(s, 1400, 900);
  await assertTidy(s, `${label} at 1400×900`, css);
  await t.shot(s, label);
  await setWindowSize(s, 900, 600);
  await assertTidy(s, `${label} at 900×600`, css);
  await t.shot(s, `${label}-900x600`);
  await setWindowSize(s, 1400, 900);
}

/** Chooses a value in a select, as the author would. */
async function choose(s, css, value) {
  await s.run(`const sel = document.querySelector(${q(css)}); sel.value = ${q(value)};
               sel.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
}

/** A relation from the selected card to the card named other, with a label. */
async function relate(s, label, other) {
  if (label) await s.type('input[placeholder="relacja, np. siostra"]', label);
  await s.type('input[placeholder="z kim / z czym…"]', other);
  await s.waitFor(`the picker's entry ${other}`, async () => (await texts(s, ".picker-item")).some((x) => x.startsWith(other + " ·")));
  await s.type('input[placeholder="z kim / z czym…"]', KEY.enter);
  await s.waitFor(`the relation to ${other}`, async () => (await texts(s, ".relation-other")).includes(other));
  // The list closes a moment after the pick; typing again before that would be typed into a closing list.
  await waitGone(s, "the picker's list to close", ".picker-drop");
}

/** Drags a scene card onto another element at a fraction of its width, through the page's drag events. */
async function dragCard(s, fromCss, toCss, fraction) {
  const accepted = await s.run(`
    const from = document.querySelector(${q(fromCss)});
    const to = document.querySelector(${q(toCss)});
    const box = to.getBoundingClientRect();
    const data = new DataTransfer();
    const at = { clientX: box.left + box.width * ${fraction}, clientY: box.top + box.height / 2 };
    const fire = (el, type, extra = {}) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, ...extra }));
    fire(from, "dragstart");
    await new Promise((r) => requestAnimationFrame(r));
    const refused = fire(to, "dragover", at);
    await new Promise((r) => requestAnimationFrame(r));
    fire(to, "drop", at);
    fire(from, "dragend");
    return !refused;`);
  assert.ok(accepted, `the drop on ${toCss} is accepted`);
}

const CARD_PARTS = ".card-list-head > *, .card-row, .card-group-head > *, .relations-section h3, .relation-row-head > *, .card-field-head > *";

const BOARD_PARTS = ".plan-toolbar button, .plan-filters > *, .scene-card-foot > *, .board-chapter-title";

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "cards with fields, tags, categories, folders and relations; the relation map remembers a dragged node"(t) {
    let s = await t.app();
    await createNovel(s, "Latarnicy");
    await showRightPanel(s);

    // A character with fields and a tag.
    await view(s, "Postacie");
    await s.waitFor("the empty list", async () => (await s.text(".card-list-empty")).startsWith("Nie ma jeszcze postaci."));
    await addCard(s, ".card-list .add-card", "Mira Kowal");
    await s.type(await fieldInput(s, "Rola w historii"), "latarniczka");
    await choose(s, await fieldInput(s, "Status"), "nie żyje");
    await s.type('input[placeholder="dodaj tag i Enter"]', "główna" + KEY.enter);
    await s.waitFor("the tag chip", async () => (await texts(s, ".tag-list .chip-open")).includes("#główna"));

    // A place in "Lokacje" and a note in a folder.
    await view(s, "Świat");
    await addCard(s, 'button[aria-label="Dodaj tutaj: Lokacje"]', "Latarnia");
    await view(s, "Notatki");
    await addCard(s, ".card-list .add-card", "Sztorm w trzecim akcie");
    await s.type('input[placeholder="np. Pomysły, Dialogi, Do poprawy"]', "Pomysły" + KEY.enter);
    await s.waitFor("the folder group", async () => (await texts(s, ".card-group-title")).includes("Pomysły"));
    await s.waitFor("the note's editor", () => has(s, ".card-body-full [contenteditable=true]"));
    await s.type(".card-body-full [contenteditable=true]", "Fala zmywa łódź z pomostu.");

    // Relate the character to the place with a label.
    await view(s, "Postacie");
    await selectRow(s, "Mira Kowal");
    await relate(s, "pilnuje", "Latarnia");
    await waitSaved(s);

    const mira = await cardRow(s, "Mira Kowal");
    assert.equal(mira.kind, "postac");
    assert.equal(mira.template_id, "t-postac");
    assert.equal(mira.fields.values.rola, "latarniczka");
    assert.equal(mira.fields.values.status, "nie żyje");
    assert.deepEqual(mira.tags, ["główna"]);
    const place = await cardRow(s, "Latarnia");
    assert.equal(place.template_id, "t-lokacja");
    const note = await cardRow(s, "Sztorm w trzecim akcie");
    assert.equal(note.folder, "Pomysły");
    assert.equal(note.body_plain, "Fala zmywa łódź z pomostu.");
    assert.equal(JSON.parse(note.body).type, "doc");
    const links = await query(s, "SELECT from_id, to_id, type, attrs FROM link");
    assert.deepEqual(links, [{ from_id: mira.id, to_id: place.id, type: "powiazanie", attrs: '{"label":"pilnuje"}' }]);
    await shots(t, s, "character-page", CARD_PARTS);

    // The target shows the relation read-only with "←".
    await view(s, "Świat");
    await selectRow(s, "Latarnia");
    assert.deepEqual(await texts(s, ".relation-label-back"), ["← pilnuje"]);
    assert.equal(await has(s, ".relation-row input"), false);
    await shots(t, s, "world-page", CARD_PARTS);
    await s.click('button[title="Kategorie i ich pola"]');
    await s.waitFor("the categories dialog", async () => (await texts(s, ".dialog-head h2")).includes("Kategorie świata i ich pola"));
    await shots(t, s, "world-categories", ".dialog-head h2, .dialog-foot > *");
    await clickText(s, ".dialog-foot button", "Gotowe");
    await waitGone(s, "the dialog to close", ".template-dialog");
    await view(s, "Notatki");
    await selectRow(s, "Sztorm w trzecim akcie");
    await shots(t, s, "note-page", CARD_PARTS);

    // The relation map shows both; a dragged node stays where it was left, across a restart.
    await view(s, "Postacie");
    await s.click('button[title="Mapa relacji postaci"]');
    await s.waitFor("both nodes", async () => (await texts(s, ".relmap-node-name")).sort().join("|") === "Latarnia|Mira Kowal");
    await shots(t, s, "relation-map", ".relmap-bar > *");
    const node = `.relmap-node[data-id="${mira.id}"]`;
    assert.equal(await s.run(`return document.querySelector(${q(node)}).classList.contains("dead");`), true);
    assert.deepEqual(await texts(s, ".card-row-status"), ["nie żyje"]);
    const before = await s.run(`return document.querySelector(${q(node)}).dataset.at;`);
    const at = await s.run(`const r = document.querySelector(${q(node)}).getBoundingClientRect();
                            return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    await s.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x: at.x, y: at.y },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", origin: "pointer", x: 40, y: 10, duration: 100 },
            { type: "pointerMove", origin: "pointer", x: 80, y: 30, duration: 100 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    const moved = await s.waitFor("the node to move", async () => {
      const now = await s.run(`return document.querySelector(${q(node)}).dataset.at;`);
      return now !== before ? now : null;
    });
    const path = await s.run(`return Object.keys(localStorage).find((k) => k.startsWith("kalamo.relmap.")) ?? null;`);
    assert.ok(path, "the positions are remembered");
    const remembered = JSON.parse(await s.run(`return localStorage.getItem(${q(path)});`));
    assert.deepEqual(Object.keys(remembered), [mira.id]);
    assert.equal(moved, `${remembered[mira.id].x} ${remembered[mira.id].y}`);

    await t.stopApp(s);
    s = await t.app();
    await openNovel(s, "Latarnicy");
    await view(s, "Postacie");
    await s.click('button[title="Mapa relacji postaci"]');
    await s.waitFor("the remembered place", async () => {
      const now = await s.run(`return document.querySelector(${q(node)})?.dataset.at ?? null;`);
      return now === moved;
    });
  },

  async "a field removed from the template keeps what was typed in it, shown as an orphan and kept in the file"(t) {
    const s = await t.app();
    await createNovel(s, "Sieroty");
    await view(s, "Postacie");
    await addCard(s, ".card-list .add-card", "Ola");
    await s.type(await fieldInput(s, "Lęki i słabości"), "boi się wody");
    await waitSaved(s);

    await s.click('button[title="Pola kartoteki postaci"]');
    await s.waitFor("the template dialog", () => has(s, ".template-dialog"));
    await shots(t, s, "template-dialog", ".dialog-head h2, .dialog-foot > *");
    const index = await s.run(`return [...document.querySelectorAll(".template-field-label")].findIndex((e) => e.value === "Lęki i słabości");`);
    assert.ok(index >= 0);
    await s.run(`document.querySelectorAll('.template-field button[title="Usuń pole"]')[${index}].click(); return true;`);
    await s.waitFor("the field to go", async () => !(await s.run(`return [...document.querySelectorAll(".template-field-label")].some((e) => e.value === "Lęki i słabości");`)));
    await clickText(s, ".dialog-foot button", "Gotowe");
    await waitGone(s, "the dialog to close", ".template-dialog");

    await s.waitFor("the orphan field", async () => (await texts(s, ".card-field-orphan label")).includes("leki (pole usunięte z szablonu)"));
    assert.equal(await s.run(`return document.querySelector(".card-field-orphan textarea").value;`), "boi się wody");
    await waitSaved(s);
    const [template] = await query(s, "SELECT fields FROM template WHERE id = 't-postac'");
    assert.ok(!JSON.parse(template.fields).some((f) => f.id === "leki"));
    assert.equal((await cardRow(s, "Ola")).fields.values.leki, "boi się wody");
  },

  async "a trashed card comes back with its links; a purged one takes its links in both directions"(t) {
    const s = await t.app();
    await createNovel(s, "Kosz");
    await showRightPanel(s);
    await view(s, "Postacie");
    for (const name of ["Ola", "Jan", "Ewa"]) await addCard(s, ".card-list .add-card", name);
    await selectRow(s, "Ola");
    await relate(s, "brat", "Jan");
    await relate(s, "", "Ewa");
    await selectRow(s, "Ewa");
    await relate(s, "zna", "Jan");
    await waitSaved(s);
    const [ola, jan, ewa] = [await cardRow(s, "Ola"), await cardRow(s, "Jan"), await cardRow(s, "Ewa")];

    // Jan to the trash and back: his links stay.
    await s.run(`[...document.querySelectorAll(".card-row")].find((r) => r.textContent.includes("Jan")).querySelector(".row-trash").click(); return true;`);
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("Jan out of the list", async () => !(await texts(s, ".card-row-name")).includes("Jan"));
    await view(s, "Tekst");
    await s.click(".tree-trash");
    await s.waitFor("Jan in the trash", async () => (await texts(s, ".trash-entry-title")).includes("Jan"));
    assert.match((await texts(s, ".trash-entry-meta"))[0], /^Postać · usunięto /);
    await clickText(s, ".trash-entry button", "Przywróć");
    await s.waitFor("the trash to empty", async () => (await texts(s, ".trash-entry-title")).length === 0);
    await view(s, "Postacie");
    await s.waitFor("Jan back in the list", async () => (await texts(s, ".card-row-name")).includes("Jan"));
    await selectRow(s, "Jan");
    assert.deepEqual((await texts(s, ".relation-other")).sort(), ["Ewa", "Ola"]);
    assert.equal((await query(s, "SELECT count(*) AS n FROM link")).at(0).n, 3);

    // Ewa trashed and deleted for ever: her links go both ways.
    await s.run(`[...document.querySelectorAll(".card-row")].find((r) => r.textContent.includes("Ewa")).querySelector(".row-trash").click(); return true;`);
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("Ewa out of the list", async () => !(await texts(s, ".card-row-name")).includes("Ewa"));
    await view(s, "Tekst");
    await s.click(".tree-trash");
    await clickText(s, ".trash-entry button", "Usuń na zawsze");
    await answerMessageBox(s, "Usunąć na zawsze?");
    await s.waitFor("the trash to empty", async () => (await texts(s, ".trash-entry-title")).length === 0);
    assert.deepEqual(await query(s, "SELECT id FROM entity WHERE id = ?", [ewa.id]), []);
    assert.deepEqual(await query(s, "SELECT from_id, to_id FROM link"), [{ from_id: ola.id, to_id: jan.id }]);
    await view(s, "Postacie");
    await selectRow(s, "Jan");
    assert.deepEqual(await texts(s, ".relation-other"), ["Ola"]);
  },

  async "a scene card dragged onto the end of another chapter moves there in the book; filters by a character"(t) {
    const s = await t.app();
    await createNovel(s, "Tablica");
    await choose(s, ".layout-choice select", "planowanie");
    await s.waitFor("the board", () => has(s, ".plan-board"));
    // The new novel's chapter holds one scene; a second scene, then a second chapter with one scene.
    await clickText(s, ".plan-add button", "+ Scena");
    await clickText(s, ".plan-add button", "+ Rozdział");
    await clickText(s, ".plan-add button", "+ Scena");
    await s.waitFor("three scene cards", async () => (await texts(s, ".scene-card-title")).length === 3);

    const ids = await s.run(`return [...document.querySelectorAll(".scene-card")].map((c) => c.dataset.id);`);
    const titles = ["Przybycie", "Sztorm", "Rozbitek"];
    for (let i = 0; i < 3; i++) {
      await s.click(`.scene-card[data-id="${ids[i]}"]`);
      await s.waitFor("the inspector", () => s.run(`return [...document.querySelectorAll(".inspector-field")].some((f) => f.textContent.startsWith("Tytuł"));`));
      const input = await s.run(`const f = [...document.querySelectorAll(".inspector-field")].find((f) => f.querySelector(".inspector-label")?.textContent === "Tytuł");
                                 f.querySelector("input").id = "inspector-title"; return true;`);
      assert.ok(input);
      await s.type("#inspector-title", titles[i]);
      await s.waitFor(`the card titled ${titles[i]}`, async () => (await texts(s, ".scene-card-title")).includes(titles[i]));
    }
    await waitSaved(s);
    const chapters = await s.run(`return [...document.querySelectorAll(".board-chapter-title")].map((h) => h.textContent);`);
    assert.deepEqual(chapters, ["Rozdział 1", "Rozdział 2"]);
    await shots(t, s, "plan-board", BOARD_PARTS);

    // "Przybycie" onto the right half of "Rozbitek", the last card of chapter 2.
    await dragCard(s, `.scene-card[data-id="${ids[0]}"]`, `.scene-card[data-id="${ids[2]}"]`, 0.75);
    await s.waitFor("the new order on the board", async () =>
      (await s.run(`return [...document.querySelectorAll(".board-chapter")].map((c) => [...c.querySelectorAll(".scene-card-title")].map((e) => e.textContent).join(","));`)).join("|") ===
      "Sztorm|Rozbitek,Przybycie",
    );
    const rows = await query(s, "SELECT id, parent_id FROM node WHERE kind = 'scene' ORDER BY parent_id, sort_key");
    const [chapter2] = await query(s, "SELECT parent_id FROM node WHERE id = ?", [ids[2]]);
    assert.deepEqual(
      rows.filter((r) => r.parent_id === chapter2.parent_id).map((r) => r.id),
      [ids[2], ids[0]],
    );
    // The tree follows at once, and so does the text of the chapter.
    const treeOrder = await s.run(`return [...document.querySelectorAll(".tree-panel [data-id]")].map((r) => r.dataset.id);`);
    assert.ok(treeOrder.indexOf(ids[2]) < treeOrder.indexOf(ids[0]) && treeOrder.indexOf(ids[1]) < treeOrder.indexOf(ids[2]), "the tree shows the new order");
    await s.click(`.tree-panel [data-id="${chapter2.parent_id}"]`);
    await view(s, "Tekst");
    await s.waitFor("the chapter's text", async () => (await s.run(`return document.querySelectorAll(".manuscript-scene").length;`)) === 2);
    await view(s, "Plan");

    // A character in "Sztorm" only: the filter shows chapter 1 with it alone.
    await s.click(`.scene-card[data-id="${ids[1]}"]`);
    await s.type('input[placeholder="dodaj postać…"]', "Mira");
    await clickText(s, ".picker-item", "+ Utwórz „Mira”");
    await s.waitFor("the character", async () => (await query(s, "SELECT count(*) AS n FROM link WHERE type = 'scena-postac'")).at(0).n === 1);
    const [mira] = await query(s, "SELECT id FROM entity WHERE name = 'Mira'");
    await choose(s, 'select[aria-label="Filtr postaci"]', mira.id);
    await s.waitFor("the filtered board", async () => (await texts(s, ".scene-card-title")).join(",") === "Sztorm");
    assert.deepEqual(await texts(s, ".board-chapter-title"), ["Rozdział 1"]);
    await clickText(s, ".plan-modes button", "Konspekt");
    await s.waitFor("the filtered outline", async () => (await texts(s, ".plan-outline tbody tr")).join("|") === "Rozdział 1|1SztormPomysł");
    await clickText(s, ".plan-filters button", "Wyczyść filtry");
    await s.waitFor("every scene again", async () => (await texts(s, ".plan-outline .outline-scene")).length === 3);
    await shots(t, s, "plan-outline", ".plan-toolbar button, .plan-filters > *, .plan-outline th");
  },
};
