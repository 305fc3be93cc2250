// The canon and the free checks of "Spójność" in the real app: facts added,
// edited and deleted by hand; facts proposed from a scene by the stand-in
// service, matched to cards and reviewed; the threads left open; and the
// view with the assistant switched off.
import assert from "node:assert/strict";
import { answerBox, answerCostBox, boxes, clearKey, storeKey } from "../ai_helpers.mjs";
import { has, openNovel, q, setWindowSize } from "../page.mjs";
import {
  EXTRACTION_SYSTEM,
  FACTS_SCHEMA,
  MIRA,
  MIRON,
  P,
  READ_TEXT,
  answer,
  assertRequest,
  consTab,
  consTabs,
  fenced,
  mainView,
  pickIn,
  rows,
  setUp,
  statusLine,
  tearDown,
  tidyShots,
  usualBook,
  viewButton,
  viewText,
  waitLine,
  waitViewText,
} from "../consistency_helpers.mjs";

// ---- helpers ---------------------------------------------------------------

const TABS = ["Kanon", "Sprawdzanie spójności", "Wątki do domknięcia", "Struktura i tempo"];

/** The row of the fact with this text: what it shows, white space collapsed. */
const factRow = (s, text) =>
  s.run(`${READ_TEXT} const row = [...document.querySelectorAll(".cons-view .fact-row")].find((r) => r.querySelector(".fact-text")?.textContent.trim() === ${q(text)});
    return row ? readText(row) : null;`);

/** Clicks a button of the fact's row, by its text or title. */
async function rowButton(s, text, label) {
  await s.waitFor(`“${label}” in the row „${text}”`, () =>
    s.run(`const row = [...document.querySelectorAll(".cons-view .fact-row")].find((r) => r.querySelector(".fact-text")?.textContent.trim() === ${q(text)});
      const b = row && [...row.querySelectorAll("button")].find((e) => (e.textContent.trim() === ${q(label)} || e.title === ${q(label)}) && !e.disabled);
      if (!b) return false; b.click(); return true;`),
  );
}

/** Chooses an entry of a select of the fact form by its shown text. */
async function chooseIn(s, ariaLabel, text) {
  const done = await s.run(`const sel = document.querySelector(${q(`.fact-form select[aria-label="${ariaLabel}"]`)});
    const opt = sel && [...sel.options].find((o) => o.textContent.trim() === ${q(text)});
    if (!opt) return false;
    sel.value = opt.value;
    sel.dispatchEvent(new Event("change", { bubbles: true }));
    return true;`);
  assert.ok(done, `the choice “${text}” in “${ariaLabel}”`);
}

const factRows = (s) => rows(s, "SELECT id, text, kind, subjects, source_scene, valid_from, valid_to, status, origin, note FROM canon_fact ORDER BY created_at, id");

/** The background the program sends for scene n of the usual book: title and chapter, status, Mira, its neighbours. */
function usualBackground(n) {
  return [
    `Scena: „S${n}” (K)`,
    "Status: Pomysł",
    "Postać: Mira",
    ...(n > 1 ? [`Poprzednia scena: „S${n - 1}”`] : []),
    ...(n < 5 ? [`Następna scena: „S${n + 1}”`] : []),
  ].join("\n");
}

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "a fact added by hand with its start scene, edited, deleted after the question; the tab chosen survives a restart"(t) {
    let { s, standin, ids } = await setUp(t, "Kanon ręczny");
    try {
      await mainView(s, "Spójność");
      assert.deepEqual(await consTabs(s), { labels: TABS, current: "Kanon" });
      await waitViewText(s, "Brak zatwierdzonych faktów.");
      assert.ok((await viewText(s)).includes("Kanon to fakty o świecie powieści, na których opiera się kontrola spójności"));

      await viewButton(s, "+ Dodaj fakt");
      await s.waitFor("the form, its text focused", () =>
        s.run(`return document.activeElement?.placeholder === "Fakt, np. „Ojciec Miry ginie w pożarze”";`),
      );
      assert.equal(await s.run(`return [...document.querySelectorAll(".fact-form button")].find((b) => b.textContent.trim() === "Zapisz").disabled;`), true);
      await chooseIn(s, "obowiązuje od", "#3 S3");
      await pickIn(s, "dotyczy (postać, miejsce, przedmiot…)", "Mira");
      await s.run(`document.querySelector(".fact-form-text").focus(); return true;`);
      await s.type(".fact-form-text", "Mira ma bliznę na dłoni");
      await tidyShots(t, s, "formularz-faktu");
      await s.type(".fact-form-text", "\uE007");
      await waitViewText(s, "Zatwierdzone (1)");
      const row = await s.waitFor("the new row", () => factRow(s, "Mira ma bliznę na dłoni"));
      for (const part of ["Stan postaci", "Mira", "od #3 S3", "źródło: #3 S3"]) assert.ok(row.includes(part), `the row shows ${part}: ${row}`);
      assert.ok(!row.includes("zaproponowane przez AI"));
      assert.equal(await has(s, ".fact-form"), false);
      assert.deepEqual(await factRows(s), [
        {
          id: (await factRows(s))[0].id,
          text: "Mira ma bliznę na dłoni",
          kind: "stan",
          subjects: JSON.stringify([MIRA]),
          source_scene: ids.S3,
          valid_from: ids.S3,
          valid_to: null,
          status: "confirmed",
          origin: "author",
          note: "",
        },
      ]);
      await t.shot(s, "kanon-reczny");

      // "✎": only the text changes; the start, the source and the subject stay.
      await rowButton(s, "Mira ma bliznę na dłoni", "Edytuj");
      await s.waitFor("the form in the row", () => s.run(`return document.querySelector(".fact-form-text")?.value === "Mira ma bliznę na dłoni";`));
      await s.run(`document.querySelector(".fact-form-text").focus(); return true;`);
      await s.type(".fact-form-text", " i na czole\uE007");
      await s.waitFor("the edited row", () => factRow(s, "Mira ma bliznę na dłoni i na czole"));
      const [edited] = await factRows(s);
      assert.deepEqual(
        [edited.text, edited.source_scene, edited.valid_from, edited.subjects, edited.status],
        ["Mira ma bliznę na dłoni i na czole", ids.S3, ids.S3, JSON.stringify([MIRA]), "confirmed"],
      );

      // "×" asks first; yes deletes it.
      await rowButton(s, "Mira ma bliznę na dłoni i na czole", "Usuń");
      await answerBox(s, "Usunąć fakt?", true);
      await waitViewText(s, "Brak zatwierdzonych faktów.");
      assert.deepEqual(await factRows(s), []);
      const asked = (await boxes(s)).find((b) => b.title === "Usunąć fakt?");
      assert.ok(asked, "the question was asked");
      assert.equal(asked.message, "Usunąć ten fakt z kanonu?");

      // The tab chosen is remembered across a restart.
      await consTab(s, "Wątki do domknięcia");
      assert.equal(await s.run(`return localStorage.getItem("kalamo.consTab");`), "watki");
      await t.stopApp(s);
      s = await t.app();
      await setWindowSize(s, 1400, 900);
      await openNovel(s, "Kanon ręczny");
      await mainView(s, "Spójność");
      assert.equal((await consTabs(s)).current, "Wątki do domknięcia");
    } finally {
      await tearDown(standin);
    }
  },

  async "facts proposed from a scene: names matched to cards, unknown kinds and names handled, then confirmed, rejected and restored"(t) {
    const book = usualBook();
    book.facts = [{ text: "Mira boi się wody", kind: "stan", subjects: [MIRA] }];
    const { s, standin, ids } = await setUp(t, "Kanon z AI", { book });
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Kanon");

      // Without a key: the error in the tab's line, with the way to the settings; nothing sent.
      clearKey();
      await pickIn(s, "AI: wyciągnij fakty ze sceny…", "#2 S2");
      await s.waitFor("the error line", async () => (await statusLine(s))?.tone === "error");
      assert.equal((await statusLine(s)).text, "Nie ustawiono klucza API Claude. Wpisz go w ustawieniach AI (⚙ w panelu AI).");
      await viewButton(s, "Ustawienia AI");
      await s.waitFor("the AI settings", () => has(s, ".ai-settings-dialog"));
      await s.run(`[...document.querySelectorAll(".dialog-foot button")].find((b) => b.textContent.trim() === "Gotowe").click(); return true;`);
      await s.waitFor("the settings closed", async () => !(await has(s, ".ai-settings-dialog")));
      assert.equal(standin.posts.length, 0);
      storeKey();

      standin.script(
        answer({
          facts: [
            { text: "Mirka czeka na list od brata.", kind: "stan", subjects: ["Mirka"], starts_here: true },
            { text: "Okno wychodzi na morze.", kind: "pogoda", subjects: ["Zenon z latarni"], starts_here: false },
            { text: "Miron zna Mirę od dziecka.", kind: "relacja", subjects: ["Miron", "Mira"], starts_here: false },
          ],
        }),
      );
      await pickIn(s, "AI: wyciągnij fakty ze sceny…", "#2 S2");
      await s.waitFor("the busy line", async () => (await statusLine(s))?.text === "Czytam scenę i szukam faktów…");
      await answerCostBox(s, true);
      await waitLine(s, "3 propozycje do przejrzenia ($0.05)");
      assert.equal((await statusLine(s)).tone, "ok");

      // The request: the scene's background, the known fact, the text.
      assert.equal(standin.posts.length, 1);
      const [post] = standin.posts;
      assertRequest(post, { system: EXTRACTION_SYSTEM, maxTokens: 1156, effort: "medium", schema: FACTS_SCHEMA });
      assert.deepEqual(post.body.messages, [
        {
          role: "user",
          content: [
            "Tło sceny:",
            usualBackground(2),
            "",
            "Kanon (już zapisane — nie powtarzaj):",
            "- Mira boi się wody [dotyczy: Mira]",
            "",
            "Tekst sceny:",
            fenced("Mira czekała przy oknie."),
          ].join("\n"),
        },
      ]);

      // Stored as proposals of the scene.
      const stored = (await factRows(s)).slice(1);
      assert.deepEqual(
        stored.map((f) => [f.text, f.kind, JSON.parse(f.subjects), f.source_scene, f.valid_from, f.valid_to, f.status, f.origin]),
        [
          ["Mirka czeka na list od brata.", "stan", [MIRA], ids.S2, ids.S2, null, "proposed", "ai"],
          ["Okno wychodzi na morze.", "inne", [], ids.S2, null, null, "proposed", "ai"],
          ["Miron zna Mirę od dziecka.", "relacja", [MIRON, MIRA], ids.S2, null, null, "proposed", "ai"],
        ],
      );
      const [usage] = await rows(s, "SELECT task, ref_id, cost_usd FROM ai_usage");
      assert.deepEqual(usage, { task: "kanon", ref_id: ids.S2, cost_usd: 0.05 });
      await waitViewText(s, "Propozycje AI do przejrzenia (3)");
      const proposal = await factRow(s, "Mirka czeka na list od brata.");
      for (const part of ["od #2 S2", "źródło: #2 S2", "· zaproponowane przez AI", "✓ Zatwierdź", "✕ Odrzuć"]) assert.ok(proposal.includes(part), `${part} in ${proposal}`);

      // Reviewed: one confirmed, one rejected, one left.
      await rowButton(s, "Mirka czeka na list od brata.", "✓ Zatwierdź");
      await waitViewText(s, "Zatwierdzone (2)");
      await rowButton(s, "Okno wychodzi na morze.", "✕ Odrzuć");
      await waitViewText(s, "Odrzucone (1)");
      const text = await viewText(s);
      const at = (part) => text.indexOf(part);
      assert.ok(at("Propozycje AI do przejrzenia (1)") >= 0 && at("Propozycje AI do przejrzenia (1)") < at("Zatwierdzone (2)") && at("Zatwierdzone (2)") < at("Odrzucone (1)"), text);
      assert.deepEqual((await factRows(s)).map((f) => f.status), ["confirmed", "confirmed", "rejected", "proposed"]);
      // The rejected section starts collapsed.
      assert.equal(await factRow(s, "Okno wychodzi na morze."), null);
      await tidyShots(t, s, "kanon-trzy-sekcje");

      await s.click(".cons-view .canon-fold");
      await rowButton(s, "Okno wychodzi na morze.", "Przywróć");
      await waitViewText(s, "Propozycje AI do przejrzenia (2)");
      assert.equal(await viewText(s).then((v) => v.includes("Odrzucone (")), false);
      assert.deepEqual((await factRows(s)).map((f) => f.status), ["confirmed", "confirmed", "proposed", "proposed"]);

      // Filtered by a subject: in every section only the facts about it.
      assert.deepEqual(await s.run(`return [...document.querySelectorAll(".cons-view .canon-filter option")].map((o) => o.textContent);`), ["Wszystkie fakty", "Mira", "Miron"]);
      await s.run(`const sel = document.querySelector(".cons-view .canon-filter");
        sel.value = [...sel.options].find((o) => o.textContent === "Miron").value;
        sel.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
      await waitViewText(s, "Propozycje AI do przejrzenia (1)");
      await waitViewText(s, "Zatwierdzone (0) Brak zatwierdzonych faktów.");
      assert.deepEqual(await s.run(`return [...document.querySelectorAll(".cons-view .fact-text")].map((e) => e.textContent);`), ["Miron zna Mirę od dziecka."]);
    } finally {
      await tearDown(standin);
    }
  },

  async "threads left open, in a book of ten scenes: each thread's problems in order, a closed one not listed"(t) {
    const THREAD = (name, values) => ({ kind: "watek", name, values });
    const cards = [
      THREAD("Tajemnica listu", { typ: "tajemnica", status: "otwarty", pytanie: "Kto napisał list?" }),
      THREAD("Obietnica powrotu", { typ: "zapowiedź / obietnica", status: "rozwija się" }),
      THREAD("Stary spór", { status: "porzucony" }),
      THREAD("Zamknięty wątek", { status: "rozwiązany" }),
    ];
    const book = {
      chapters: [{ title: "K", scenes: Array.from({ length: 10 }, (_, i) => ({ title: `S${i + 1}`, doc: P.doc(P.p(`Scena ${i + 1}.`)) })) }],
      cards,
      links: [
        { from: "S2", to: cards[0], type: "scena-watek" },
        { from: "S4", to: cards[0], type: "scena-watek" },
        { from: "S6", to: cards[1], type: "scena-watek" },
        { from: "S3", to: cards[3], type: "scena-watek" },
        { from: "S9", to: cards[3], type: "scena-watek", label: "rozwiązanie" },
      ],
    };
    const { s, standin } = await setUp(t, "Wątki", { book });
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Wątki do domknięcia");
      await waitViewText(s, "Sprawdzane na podstawie wątków z Planu (bez AI, za darmo)");
      const listed = await s.waitFor("three threads", async () => {
        const items = await s.run(`return [...document.querySelectorAll(".cons-view .thread-problem")].map((e) => ({
          name: e.querySelector(".thread-name")?.textContent.trim(),
          problems: [...e.querySelectorAll(".thread-issues li")].map((li) => li.textContent.trim()),
          head: [".thread-type", ".thread-status", ".thread-question"].map((c) => e.querySelector(c)?.textContent.trim() ?? null),
        }));`);
        return items.length === 3 ? items : null;
      });
      assert.deepEqual(
        listed.map((i) => [i.name, i.problems]),
        [
          ["Tajemnica listu", ["nie ma sceny z rozwiązaniem", "ostatni raz pojawia się w pierwszej połowie książki (scena #4)"]],
          ["Obietnica powrotu", ["nie ma sceny z rozwiązaniem"]],
          ["Stary spór", ["nie ma żadnej sceny"]],
        ],
      );
      assert.deepEqual(
        listed.map((i) => i.head),
        [
          ["tajemnica", "otwarty · 2 sceny", "Kto napisał list?"],
          ["zapowiedź / obietnica", "rozwija się · 1 scena", null],
          ["wątek", "porzucony · 0 scen", null],
        ],
      );
      await tidyShots(t, s, "watki");

      // The name opens the card, where threads live: in the plan.
      await s.run(`[...document.querySelectorAll(".cons-view .thread-name")].find((e) => e.textContent.trim() === "Stary spór").click(); return true;`);
      await s.waitFor("the plan", () => s.run(`return document.querySelector(".view-tab.current")?.textContent.trim() === "Plan";`));
    } finally {
      await tearDown(standin);
    }
  },

  async "with the assistant off and the check tab remembered: the canon, no AI picker, no AI structure section, no threads yet"(t) {
    const { s, standin } = await setUp(t, "Bez AI", { ai: false });
    try {
      await s.run(`localStorage.setItem("kalamo.consTab", "sprawdzanie"); return true;`);
      await mainView(s, "Spójność");
      assert.deepEqual(await consTabs(s), { labels: ["Kanon", "Wątki do domknięcia", "Struktura i tempo"], current: "Kanon" });
      await waitViewText(s, "+ Dodaj fakt");
      assert.equal(await has(s, '.cons-view input[placeholder="AI: wyciągnij fakty ze sceny…"]'), false);

      await consTab(s, "Wątki do domknięcia");
      await waitViewText(s, "Nie ma jeszcze wątków (Plan → Wątki).");

      await consTab(s, "Struktura i tempo");
      await waitViewText(s, "Długość rozdziałów");
      const text = await viewText(s);
      for (const absent of ["Ocena AI: struktura, tempo, punkty zwrotne, wątki", "Oceń strukturę i tempo", "Oceń ponownie"]) assert.ok(!text.includes(absent), absent);
      assert.equal(standin.posts.length, 0);
    } finally {
      await tearDown(standin);
    }
  },
};
