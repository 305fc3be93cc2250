// The last three plan modes by keyboard alone: from the view and mode tabs,
// a thread made, named, typed and linked to a scene; a scheme chosen, a scene
// assigned to a beat and the beat moved down; a scene moved one row earlier
// in story time and opened. Only key presses reach the window, and at every
// step the focus is where the author can see it.
import assert from "node:assert/strict";
import { closeNovel } from "../ai_helpers.mjs";
import { seedBook, P } from "../consistency_helpers.mjs";
import { createNovel, keys, openNovel, q, query, setWindowSize, texts } from "../page.mjs";
import { typeKeys } from "../writing_helpers.mjs";

const K = { tab: "\uE004", shift: "\uE008", alt: "\uE00A", enter: "\uE007", home: "\uE011", up: "\uE013", down: "\uE015" };

const BOOK = {
  chapters: [{ title: "Jedyny", scenes: ["S1", "S2", "S3", "S4", "S5"].map((title) => ({ title, doc: P.doc(P.p(`Tekst sceny ${title}.`)) })) }],
};

/**
 * The focus is visible: the focused control matches :focus-visible and is
 * drawn with a ring (or an accent border); a grid, which keeps the focus on
 * itself, also draws its active row or dot.
 */
async function assertFocusVisible(s, what) {
  const seen = await s.run(`const el = document.activeElement;
    if (!el || el === document.body) return "nothing focused";
    if (!el.matches(":focus-visible")) return "no :focus-visible on " + el.outerHTML.slice(0, 80);
    const style = getComputedStyle(el);
    // A ring, or (as the name fields draw it) a border in the accent colour.
    const probe = document.createElement("span");
    probe.style.color = "var(--accent)";
    document.body.append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    const ring = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
    const accented = ["Top", "Right", "Bottom", "Left"].some((side) => style["border" + side + "Color"] === accent && parseFloat(style["border" + side + "Width"]) > 0);
    if (!ring && !accented && style.boxShadow === "none") return "no focus ring on " + el.outerHTML.slice(0, 80);
    const descendant = el.getAttribute("aria-activedescendant");
    if (el.getAttribute("role") === "grid" && !(descendant && document.getElementById(descendant)?.closest(".active, .tl-row.active"))) return "no active descendant drawn";
    return "ok";`);
  assert.equal(seen, "ok", `the focus is visible: ${what}`);
}

/** Presses Tab (or Shift+Tab) until the focused element passes `test` (a script over `el`), then checks the focus is visible. */
async function tabTo(s, what, test, { back = false } = {}) {
  for (let i = 0; i < 150; i++) {
    if (await s.run(`const el = document.activeElement; return !!el && el !== document.body && (${test});`)) {
      await assertFocusVisible(s, what);
      return;
    }
    await keys(s, back ? [K.shift, K.tab] : K.tab);
  }
  assert.fail(`Tab never reached ${what}`);
}

const focusedIs = (s, what, test) => s.waitFor(what, () => s.run(`const el = document.activeElement; return !!el && (${test});`));

const isButton = (text, css = "button") => `el.matches(${q(css)}) && el.textContent.trim() === ${q(text)}`;
const modeTab = (label) => isButton(label, '.plan-modes [role="tab"]');

async function threadRow(s) {
  const rows = await query(s, "SELECT id, name, fields FROM entity WHERE kind = 'watek' AND deleted_at IS NULL");
  return rows.map((r) => ({ ...r, values: JSON.parse(r.fields).values }));
}

export const journeys = {
  async "threads, structure and timeline by keyboard alone"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Klawiatura");
    const ids = await seedBook(s, BOOK);
    await closeNovel(s);
    await openNovel(s, "Klawiatura");
    // From here on only keys: the focus starts at the top of the window.
    await s.run(`document.activeElement?.blur(); return true;`);

    await tabTo(s, "the view tab “Plan”", isButton("Plan", ".view-tab"));
    await keys(s, K.enter);
    await tabTo(s, "the mode tab “Wątki”", modeTab("Wątki"));
    await keys(s, K.enter);

    // A thread: made, named, typed and linked to a scene.
    await tabTo(s, "“+ Nowy wątek”", isButton("+ Nowy wątek"));
    await keys(s, K.enter);
    await focusedIs(s, "the new thread's name", `el.getAttribute("aria-label") === "Nazwa wątku"`);
    await assertFocusVisible(s, "the thread's name");
    await typeKeys(s, "Zaginiony list");
    const rodzaj = await s.run(
      `return [...document.querySelectorAll(".thread-detail .card-field label")].find((l) => l.textContent.trim() === "Rodzaj")?.htmlFor ?? null;`,
    );
    assert.ok(rodzaj, "the field “Rodzaj”");
    await tabTo(s, "the field “Rodzaj”", `el.id === ${q(rodzaj)}`);
    await typeKeys(s, "t");
    await s.waitFor("the thread named and typed in the file", async () => {
      const [thread] = await threadRow(s);
      return thread?.name === "Zaginiony list" && thread.values.typ === "tajemnica";
    });
    await tabTo(s, "the picker “dodaj scenę…”", `el.matches('.thread-detail input[placeholder="dodaj scenę…"]')`);
    await typeKeys(s, "S2");
    await s.waitFor("the entry S2", async () => (await texts(s, ".thread-detail .picker-item"))[0]?.startsWith("S2"));
    await keys(s, K.enter);
    const [thread] = await threadRow(s);
    await s.waitFor("the scene linked to the thread in the file", async () =>
      (await query(s, "SELECT from_id FROM link WHERE to_id = ? AND type = 'scena-watek'", [thread.id])).some((r) => r.from_id === ids.S2),
    );
    await s.waitFor("the open mystery listed", async () => (await texts(s, ".open-thread-title")).some((x) => x.includes("Zaginiony list")));

    // A scheme: chosen, a scene assigned to a beat, the beat moved down.
    await tabTo(s, "the mode tab “Struktura”", modeTab("Struktura"), { back: true });
    await keys(s, K.enter);
    await tabTo(s, "the card “Struktura trzech aktów”", `el.matches(".scheme-card") && el.textContent.startsWith("Struktura trzech aktów")`);
    await keys(s, K.enter);
    await focusedIs(s, "the scheme selection", `el.matches(".structure-toolbar select")`);
    await assertFocusVisible(s, "the scheme selection after choosing");
    const [scheme] = await query(s, "SELECT id FROM plot_structure");
    await tabTo(s, "the picker of “Ekspozycja”", `el.getAttribute("aria-label") === "Przypisz scenę do punktu „Ekspozycja”"`);
    await typeKeys(s, "S1");
    await s.waitFor("the entry S1 · 10%", async () => (await texts(s, 'section.beat[aria-label="Ekspozycja"] .picker-item'))[0] === "S1 · 10%");
    await keys(s, K.enter);
    await s.waitFor("S1 assigned in the file", async () =>
      (await query(s, "SELECT l.from_id FROM link l JOIN plot_beat b ON b.id = l.to_id WHERE l.type = 'scena-punkt' AND b.title = 'Ekspozycja'")).some(
        (r) => r.from_id === ids.S1,
      ),
    );
    const inEkspozycja = `el.closest("section.beat")?.getAttribute("aria-label") === "Ekspozycja"`;
    await tabTo(s, "“W dół” of “Ekspozycja”", `el.title === "W dół" && ${inEkspozycja}`, { back: true });
    await keys(s, K.enter);
    await s.waitFor("Ekspozycja second in the file", async () => {
      const beats = await query(s, "SELECT title FROM plot_beat WHERE structure_id = ? ORDER BY sort_key", [scheme.id]);
      return beats[1]?.title === "Ekspozycja" && beats[0]?.title === "Wydarzenie inicjujące";
    });
    await focusedIs(s, "“W dół” of the moved beat", `el.title === "W dół" && ${inEkspozycja}`);
    await assertFocusVisible(s, "“W dół” after the move");
    await t.shot(s, "beat-moved-by-keyboard");

    // The timeline: the third scene one row earlier in story time, then opened.
    await tabTo(s, "the mode tab “Oś czasu”", modeTab("Oś czasu"), { back: true });
    await keys(s, K.enter);
    await tabTo(s, "the timeline", `el.getAttribute("role") === "grid" && el.getAttribute("aria-label") === "Oś czasu"`);
    await keys(s, K.home, K.down, K.down);
    const active = () => s.run(`return document.querySelector(".timeline.focused .tl-row.active")?.dataset.id ?? null;`);
    await s.waitFor("S3 active", async () => (await active()) === ids.S3);
    await assertFocusVisible(s, "the timeline's row S3");
    await keys(s, [K.alt, K.up]);
    await s.waitFor("S3 before S2", async () => {
      const order = await s.run(`return [...document.querySelectorAll(".tl-row")].sort((a, b) => a.offsetTop - b.offsetTop).map((r) => r.dataset.id);`);
      return order.join() === [ids.S1, ids.S3, ids.S2, ids.S4, ids.S5].join();
    });
    const keyed = await query(s, "SELECT node_id FROM scene WHERE chrono_key IS NOT NULL");
    assert.deepEqual(keyed.map((r) => r.node_id), [ids.S3], "one key stored, the moved scene's");
    assert.equal(await active(), ids.S3, "the moved scene keeps the focus");
    await assertFocusVisible(s, "the moved row");
    await s.waitFor("the move said aloud", async () => (await s.run(`return document.querySelector(".tl-announce")?.textContent;`)) === "„S3”: 2. z 5 w czasie świata");

    await keys(s, K.enter);
    await s.waitFor("S3 open in the text view", async () =>
      s.run(`return document.querySelector(".view-tab.current")?.textContent.trim() === "Tekst"
                && document.querySelector(".tree-row.selected")?.dataset.id === ${q(ids.S3)};`),
    );
  },
};
