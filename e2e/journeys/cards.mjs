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

const CARD_PARTS = ".card-list-head > *, .card-row, .card-group-head > *, .relations-section h3, .relation-row-head > *, .card-field-head > *";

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
    await s.run(`const sel = [...document.querySelectorAll(".card-field select")][0]; return sel.id;`);
    await s.type('input[placeholder="dodaj tag i Enter"]', "główna" + KEY.enter);
    await s.waitFor("the tag chip", async () => (await texts(s, ".tag-list .chip-open")).includes("#główna"));

    // A place in "Lokacje" and a note in a folder.
    await view(s, "Świat");
    await addCard(s, 'button[aria-label="Dodaj tutaj: Lokacje"]', "Latarnia");
    await view(s, "Notatki");
    await addCard(s, ".card-list .add-card", "Sztorm w trzecim akcie");
    await s.type('input[placeholder="np. Pomysły, Dialogi, Do poprawy"]', "Pomysły" + KEY.enter);
    await s.waitFor("the folder group", async () => (await texts(s, ".card-group-title")).includes("Pomysły"));

    // Relate the character to the place with a label.
    await view(s, "Postacie");
    await selectRow(s, "Mira Kowal");
    await s.type('input[placeholder="relacja, np. siostra"]', "pilnuje");
    await s.type('input[placeholder="z kim / z czym…"]', "Latar");
    await s.waitFor("the picker's entry", async () => (await texts(s, ".picker-item")).some((x) => x.startsWith("Latarnia")));
    await s.type('input[placeholder="z kim / z czym…"]', KEY.enter);
    await s.waitFor("the relation", async () => (await texts(s, ".relation-other")).includes("Latarnia"));
    await waitSaved(s);

    const mira = await cardRow(s, "Mira Kowal");
    assert.equal(mira.kind, "postac");
    assert.equal(mira.template_id, "t-postac");
    assert.equal(mira.fields.values.rola, "latarniczka");
    assert.deepEqual(mira.tags, ["główna"]);
    const place = await cardRow(s, "Latarnia");
    assert.equal(place.template_id, "t-lokacja");
    const note = await cardRow(s, "Sztorm w trzecim akcie");
    assert.equal(note.folder, "Pomysły");
    const links = await query(s, "SELECT from_id, to_id, type, attrs FROM link");
    assert.deepEqual(links, [{ from_id: mira.id, to_id: place.id, type: "powiazanie", attrs: '{"label":"pilnuje"}' }]);
    await shots(t, s, "character-page", CARD_PARTS);

    // The target shows the relation read-only with "←".
    await view(s, "Świat");
    await selectRow(s, "Latarnia");
    assert.deepEqual(await texts(s, ".relation-label-back"), ["← pilnuje"]);
    assert.equal(await has(s, ".relation-row input"), false);
    await shots(t, s, "world-page", CARD_PARTS);
    await view(s, "Notatki");
    await selectRow(s, "Sztorm w trzecim akcie");
    await shots(t, s, "note-page", CARD_PARTS);

    // The relation map shows both; a dragged node stays where it was left, across a restart.
    await view(s, "Postacie");
    await s.click('button[title="Mapa relacji postaci"]');
    await s.waitFor("both nodes", async () => (await texts(s, ".relmap-node text")).sort().join("|") === "Latarnia|Mira Kowal");
    await shots(t, s, "relation-map", ".relmap-bar > *");
    const node = `.relmap-node[data-id="${mira.id}"]`;
    const before = await s.run(`return document.querySelector(${q(node)}).getAttribute("transform");`);
    const at = await s.run(`const r = document.querySelector(${q(node + " rect")}).getBoundingClientRect();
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
      const now = await s.run(`return document.querySelector(${q(node)}).getAttribute("transform");`);
      return now !== before ? now : null;
    });
    const path = await s.run(`return Object.keys(localStorage).find((k) => k.startsWith("kalamo.relmap.")) ?? null;`);
    assert.ok(path, "the positions are remembered");
    const remembered = JSON.parse(await s.run(`return localStorage.getItem(${q(path)});`));
    assert.deepEqual(Object.keys(remembered), [mira.id]);
    assert.equal(moved, `translate(${remembered[mira.id].x} ${remembered[mira.id].y})`);

    await t.stopApp(s);
    s = await t.app();
    await openNovel(s, "Latarnicy");
    await view(s, "Postacie");
    await s.click('button[title="Mapa relacji postaci"]');
    await s.waitFor("the remembered place", async () => {
      const now = await s.run(`return document.querySelector(${q(node)})?.getAttribute("transform") ?? null;`);
      return now === moved;
    });
  },
};
