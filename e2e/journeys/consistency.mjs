// The assistant's whole-novel analyses in "Spójność" in the real app, with
// the local stand-in service as the AI: scene summaries refreshed and going
// stale, one scene checked and its finding followed into the text, the full
// audit with its progress, "Przerwij" and a novel switched under it, and the
// chapter lengths with the streamed structure report.
import assert from "node:assert/strict";
import { answerBox, answerCostBox, boxes, closeNovel, menu } from "../ai_helpers.mjs";
import { clickText, createNovel, has, openNovel, q } from "../page.mjs";
import { clickRow, editorReady, saved, typeKeys } from "../writing_helpers.mjs";
import {
  CONSISTENCY_SYSTEM,
  ISSUES_SCHEMA,
  MIRA,
  P,
  READ_TEXT,
  STRUCTURE_SYSTEM,
  SUMMARIES_SCHEMA,
  SUMMARY_SYSTEM,
  answer,
  assertRequest,
  consTab,
  fenced,
  fileCount,
  mainView,
  novelPath,
  pickIn,
  report,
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

/** The scene texts of the usual book, as sent. */
const TEXTS = ["Żółw", "Mira czekała przy oknie.", "Mira weszła do sali. Była spokojna.", "Deszcz padał całą noc.", "Rano wszyscy wyjechali."];

/** The one batch of all five texts, as the summaries request sends it. */
const SUMMARY_REQUEST = [{ role: "user", content: TEXTS.map((text, i) => `Scena ${i + 1}:\n${fenced(text)}`).join("\n\n") }];

/** The usual book with one confirmed fact about Mira. */
function bookWithFact() {
  const book = usualBook();
  book.facts = [{ text: "Mira boi się wody", kind: "stan", subjects: [MIRA] }];
  return book;
}

/** The cost as the program writes it. */
const costText = (usd) => (usd === 0 ? "$0" : usd < 0.01 ? "< $0.01" : `$${usd.toFixed(2)}`);

/** The summaries estimate for stale texts sent in one batch, priced as the dearest model. */
function summariesEstimate(texts) {
  const input = Math.ceil(SUMMARY_SYSTEM.length / 3) + Math.ceil(texts.reduce((n, t) => n + t.length, 0) / 3);
  return (input * 4 + 120 * texts.length * 20) / 1e6;
}

const summaryAnswer = (numbers) => answer({ summaries: numbers.map((n) => ({ n, summary: `  Streszczenie sceny ${n}.  ` })) });

/** The background the program sends for scene n of the usual book. */
function background(n) {
  return [
    `Scena: „S${n}” (K)`,
    "Status: Pomysł",
    "Postać: Mira",
    ...(n > 1 ? [`Poprzednia scena: „S${n - 1}”`] : []),
    ...(n < 5 ? [`Następna scena: „S${n + 1}”`] : []),
  ].join("\n");
}

/** The novel overview of the usual book with its one fact; summaries by scene number, else "(brak streszczenia)". */
function overview(summaries = {}) {
  return [
    "KANON (fakty zatwierdzone przez autora):",
    "- Mira boi się wody [dotyczy: Mira]",
    "STRESZCZENIA SCEN (numer = kolejność w książce):",
    ...[1, 2, 3, 4, 5].map((n) => `#${n} „S${n}”, K: ${summaries[n] ?? "(brak streszczenia)"}`),
  ].join("\n");
}

/** The second block of a consistency request for scene n. */
function checkedScene(n) {
  return [
    `SPRAWDZANA SCENA #${n}`,
    background(n),
    "Fakty o postaciach i miejscach tej sceny (w jej momencie czasu):",
    "- Mira boi się wody — obowiązuje",
    "",
    "Tekst sceny:",
    fenced(TEXTS[n - 1]),
  ].join("\n");
}

/** Checks a consistency request: its prompt, bounds, schema, and its two blocks, only the first cacheable. */
function assertCheck(post, n, summaries) {
  assertRequest(post, { system: CONSISTENCY_SYSTEM, maxTokens: 1456, effort: "high", schema: ISSUES_SCHEMA });
  assert.deepEqual(post.body.messages, [
    {
      role: "user",
      content: [
        { type: "text", text: overview(summaries), cache_control: { type: "ephemeral" } },
        { type: "text", text: checkedScene(n) },
      ],
    },
  ]);
}

const issue = (quote, scenes = [], confidence = "wysoka") => ({
  quote,
  category: "postacie",
  problem: `Problem z „${quote}”.`,
  reasoning: "Inna scena mówi co innego.",
  confidence,
  scenes,
});

/** The open findings as the list shows them. */
const findings = (s) =>
  s.run(`${READ_TEXT} return [...document.querySelectorAll(".cons-view .finding")].map((f) => ({
    scene: f.querySelector(".finding-scene")?.textContent.trim(),
    text: readText(f),
    refs: [...f.querySelectorAll(".finding-ref")].map((r) => r.textContent.trim()),
  }));`);

const auditText = (s) => s.run(`return document.querySelector(".cons-view .audit-progress-text")?.textContent.trim() ?? null;`);

/** What the analyses write. */
const TABLES = ["ai_comment", "ai_usage", "scene_summary"];

const rowCounts = async (s, tables) => Object.fromEntries(await Promise.all(tables.map(async (t) => [t, (await rows(s, `SELECT count(*) AS n FROM ${t}`))[0].n])));

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "scene summaries: all five stale, refreshed in one batch after one question, fresh, and one letter makes one stale again"(t) {
    const { s, standin, ids } = await setUp(t, "Streszczenia");
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      await waitViewText(s, "Streszczenia scen 0/5 5 do odświeżenia");
      const estimate = costText(summariesEstimate(TEXTS));
      standin.script(summaryAnswer([1, 2, 3, 4, 5]));
      await viewButton(s, `Zaktualizuj (ok. ${estimate})`);
      await answerBox(s, "Streszczenia", true);
      await waitLine(s, "Streszczenia gotowe ($0.05).");
      await waitViewText(s, "Streszczenia scen 5/5 wszystkie aktualne");

      // One question, no cost box of its own.
      assert.deepEqual(
        (await boxes(s)).map((b) => [b.title, b.message]),
        [["Streszczenia", `Zaktualizować 5 streszczeń? Szacowany koszt: ok. ${estimate}.`]],
      );
      assert.equal(standin.posts.length, 1);
      const [post] = standin.posts;
      assertRequest(post, { system: SUMMARY_SYSTEM, maxTokens: 1381, effort: "low", schema: SUMMARIES_SCHEMA });
      assert.deepEqual(post.body.messages, SUMMARY_REQUEST);

      const stored = await rows(s, "SELECT scene_id, summary, source_hash FROM scene_summary ORDER BY scene_id");
      assert.equal(stored.length, 5);
      assert.deepEqual(stored.find((r) => r.scene_id === ids.S1), { scene_id: ids.S1, summary: "Streszczenie sceny 1.", source_hash: "2c8e7954:4" });
      assert.deepEqual(await rows(s, "SELECT task, ref_id, cost_usd FROM ai_usage"), [{ task: "streszczenia", ref_id: null, cost_usd: 0.05 }]);

      // One letter more in S2: that summary alone is stale.
      await mainView(s, "Tekst");
      await clickRow(s, "S2");
      await editorReady(s);
      await typeKeys(s, "A");
      await saved(s);
      await mainView(s, "Spójność");
      await waitViewText(s, "Streszczenia scen 4/5 1 do odświeżenia");
    } finally {
      await tearDown(standin);
    }
  },

  async "one scene checked: its request, one finding with its references, followed into the text and marked corrected"(t) {
    const { s, standin, ids } = await setUp(t, "Jedna scena", { book: bookWithFact() });
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      await waitViewText(s, "Brak otwartych problemów ze spójnością.");
      standin.script(
        answer({
          issues: [
            {
              quote: "Mira weszła do sali",
              category: "postacie",
              problem: "Mira wchodzi do sali, choć czeka w innym mieście.",
              reasoning: "W scenie 2 czeka przy oknie daleko stąd.",
              confidence: "srednia",
              scenes: [2, 3, 9],
            },
          ],
        }),
      );
      await pickIn(s, "wybierz scenę…", "#3 S3");
      await s.waitFor("the busy line", async () => (await statusLine(s))?.text === "Sprawdzam spójność sceny…");
      await answerCostBox(s, true);
      await waitLine(s, "Znaleziono 1 problem ($0.05).");

      assert.equal(standin.posts.length, 1);
      assertCheck(standin.posts[0], 3, {});
      const [comment] = await rows(s, "SELECT id, scene_id, quote, category, body, suggestion, confidence, refs, status FROM ai_comment");
      assert.deepEqual(comment, {
        id: comment.id,
        scene_id: ids.S3,
        quote: "Mira weszła do sali",
        category: "postacie",
        body: "Mira wchodzi do sali, choć czeka w innym mieście.\n\nUzasadnienie: W scenie 2 czeka przy oknie daleko stąd.",
        suggestion: "",
        confidence: "srednia",
        refs: JSON.stringify([ids.S2]),
        status: "open",
      });
      assert.deepEqual(await rows(s, "SELECT task, ref_id FROM ai_usage"), [{ task: "spojnosc", ref_id: ids.S3 }]);

      await waitViewText(s, "Znalezione problemy (1)");
      const [shown] = await findings(s);
      assert.equal(shown.scene, "#3 S3");
      assert.deepEqual(shown.refs, ["#2 S2"]);
      for (const part of ["pewność: średnia", "„Mira weszła do sali”", "Uzasadnienie: W scenie 2", "Por. sceny:", "✓ Poprawione", "✕ To celowe"]) assert.ok(shown.text.includes(part), `${part} in ${shown.text}`);
      await tidyShots(t, s, "znalezione-problemy");
      // The same in the dark theme (system → light → dark).
      await s.click(".theme-button");
      await s.click(".theme-button");
      await s.waitFor("the dark theme", async () => (await s.run(`return document.documentElement.dataset.theme ?? null;`)) === "dark");
      await t.shot(s, "znalezione-problemy-dark");

      // The link: the text of the scene with the quote selected, its card active in "Uwagi".
      await s.click(".cons-view .finding-scene");
      await s.waitFor("the text view", () => s.run(`return document.querySelector(".view-tab.current")?.textContent.trim() === "Tekst";`));
      await s.waitFor("S3 selected", () => s.run(`return document.querySelector(".tree-row.selected")?.dataset.id === ${q(ids.S3)};`));
      await s.waitFor("the quote selected", () => s.run(`return getSelection().toString() === "Mira weszła do sali";`));
      await s.waitFor("the Uwagi tab with the active card", () =>
        s.run(`return document.querySelector(".right-tab.current")?.textContent.trim() === "Uwagi"
          && document.querySelector(".comment-card.active .comment-quote")?.textContent === "„Mira weszła do sali”";`),
      );
      await s.waitFor("the finding pinned in the text", () =>
        s.run(`return [...document.querySelectorAll(${q(`.manuscript [data-comment-id="${comment.id}"]`)})].map((e) => e.textContent).join("") === "Mira weszła do sali";`),
      );
      await t.shot(s, "problem-w-tekscie");

      await mainView(s, "Spójność");
      await viewButton(s, "✓ Poprawione");
      await waitViewText(s, "Znalezione problemy (0)");
      await waitViewText(s, "Brak otwartych problemów ze spójnością.");
      assert.deepEqual(await rows(s, "SELECT status FROM ai_comment"), [{ status: "resolved" }]);
    } finally {
      await tearDown(standin);
    }
  },

  async "the full audit: declined sends nothing; run with progress that outlives a trip to the text; stopped; cut off by another novel"(t) {
    const { s, standin } = await setUp(t, "Audyt", { book: bookWithFact() });
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      await waitViewText(s, "0/5");

      // Declined: nothing goes out, nothing is shown.
      await viewButton(s, "Uruchom audyt…");
      await answerBox(s, "Pełny audyt powieści", false);
      await s.waitFor("the line cleared", async () => (await statusLine(s)) === null);
      assert.equal(standin.posts.length, 0);
      const [asked] = await boxes(s);
      assert.equal(asked.title, "Pełny audyt powieści");
      assert.match(
        asked.message,
        /^Pełny audyt sprawdzi 5 scen \(najpierw zaktualizuje 5 streszczeń\)\.\n\nSzacowany koszt: do ok\. \$\d+\.\d\d \(zwykle mniej dzięki pamięci podręcznej\)\. Kontynuować\?$/,
      );

      // Run: the summaries, then five checks, the third held.
      standin.script(
        summaryAnswer([1, 2, 3, 4, 5]),
        answer({ issues: [issue("Żółw", [1, 4])] }),
        answer({ issues: [] }),
        answer({ issues: [issue("Była spokojna.", [2])] }, { gateAfter: 3 }),
        answer({ issues: [] }),
        answer({ issues: [] }),
      );
      await viewButton(s, "Uruchom audyt…");
      await answerBox(s, "Pełny audyt powieści", true);
      await standin.atGate();
      await s.waitFor("the progress after two scenes", async () => (await auditText(s)) === "Sceny: 2/5 · problemy: 1 · $0.15");
      assert.equal((await statusLine(s)).text, "Audyt w toku…");
      // Refreshed by the audit already, the summaries no longer count as stale.
      await waitViewText(s, "Streszczenia scen 5/5 wszystkie aktualne");
      await tidyShots(t, s, "audyt-w-toku");
      // Away to the text and back: the same progress and its "Przerwij".
      await mainView(s, "Tekst");
      await mainView(s, "Spójność");
      assert.equal(await auditText(s), "Sceny: 2/5 · problemy: 1 · $0.15");
      assert.equal(await s.run(`return [...document.querySelectorAll(".cons-view button")].some((b) => b.textContent.trim() === "Przerwij");`), true);
      standin.release();
      await waitLine(s, "Audyt zakończony: 2 problemy w 5 scenach ($0.30).");
      assert.equal(await auditText(s), null);

      // Six calls and no other question; the checks share their prompt and cached overview.
      assert.deepEqual((await boxes(s)).map((b) => b.title), ["Pełny audyt powieści", "Pełny audyt powieści"]);
      assert.equal(standin.posts.length, 6);
      assertRequest(standin.posts[0], { system: SUMMARY_SYSTEM, maxTokens: 1381, effort: "low", schema: SUMMARIES_SCHEMA });
      assert.deepEqual(standin.posts[0].body.messages, SUMMARY_REQUEST);
      const summaries = Object.fromEntries([1, 2, 3, 4, 5].map((n) => [n, `Streszczenie sceny ${n}.`]));
      standin.posts.slice(1).forEach((post, i) => assertCheck(post, i + 1, summaries));
      await waitViewText(s, "Znalezione problemy (2)");
      assert.deepEqual((await findings(s)).map((f) => [f.scene, f.refs]), [["#1 S1", ["#4 S4"]], ["#3 S3", ["#2 S2"]]]);
      assert.deepEqual(await rows(s, "SELECT count(*) AS n FROM ai_comment WHERE status = 'open' AND confidence <> ''"), [{ n: 2 }]);
      await waitViewText(s, "5/5");

      // "Przerwij" while the second check streams: that request ends, no other leaves, no error, the first finding stays.
      standin.script(answer({ issues: [issue("Mira czekała przy oknie.")] }), answer({ issues: [] }, { gateAfter: 3 }));
      const before = standin.posts.length;
      await viewButton(s, "Uruchom audyt…");
      await answerBox(s, "Pełny audyt powieści", true);
      assert.match((await boxes(s)).at(-1).message, /^Pełny audyt sprawdzi 5 scen\.\n\n/);
      await standin.atGate();
      await s.waitFor("the progress after one scene", async () => (await auditText(s)) === "Sceny: 1/5 · problemy: 1 · $0.05");
      await viewButton(s, "Przerwij");
      await s.waitFor("the audit ended without a line", async () => (await auditText(s)) === null && (await statusLine(s)) === null);
      standin.release();
      assert.equal(standin.posts.length, before + 2);
      await waitViewText(s, "Znalezione problemy (3)");
      assert.equal(await has(s, ".cons-view .cons-line.error"), false);
      // What the stopped request had cost is on record too.
      assert.deepEqual(await rows(s, "SELECT count(*) AS n FROM ai_usage WHERE task = 'spojnosc'"), [{ n: 7 }]);

      // Another novel opened while a check streams: the audit stops, and neither file gets anything more.
      const path = await novelPath(s, "Audyt");
      await closeNovel(s);
      await createNovel(s, "Inna");
      await closeNovel(s);
      await openNovel(s, "Audyt");
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      standin.script(answer({ issues: [issue("Żółw")] }, { gateAfter: 3 }), answer({ issues: [] }));
      const sent = standin.posts.length;
      await viewButton(s, "Uruchom audyt…");
      await answerBox(s, "Pełny audyt powieści", true);
      await standin.atGate();
      const kept = await rowCounts(s, TABLES);
      await closeNovel(s);
      await openNovel(s, "Inna");
      standin.release();
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      await waitViewText(s, "Brak otwartych problemów ze spójnością.");
      assert.equal(await auditText(s), null);
      assert.equal(standin.posts.length, sent + 1);
      assert.equal(standin.pending(), 1);
      assert.deepEqual(await rowCounts(s, TABLES), { ai_comment: 0, ai_usage: 0, scene_summary: 0 });
      for (const table of TABLES) assert.equal(fileCount(path, table), kept[table], table);
    } finally {
      await tearDown(standin);
    }
  },

  async "a backup restored while the audit waits for an answer: the audit stops and nothing of it lands in the restored novel"(t) {
    const { s, standin } = await setUp(t, "Powrót", { book: bookWithFact() });
    try {
      await menu(s, "Zrób kopię zapasową teraz");
      await s.waitFor("the copy made", async () => (await s.text(".menu-note")) === "Kopia zapasowa zrobiona.");
      await s.click(".project-name-button"); // closes the menu
      await mainView(s, "Spójność");
      await consTab(s, "Sprawdzanie spójności");
      await waitViewText(s, "0/5");

      standin.script(summaryAnswer([1, 2, 3, 4, 5]), answer({ issues: [issue("Żółw")] }), answer({ issues: [] }, { gateAfter: 3 }), answer({ issues: [] }));
      await viewButton(s, "Uruchom audyt…");
      await answerBox(s, "Pełny audyt powieści", true);
      await standin.atGate();
      await s.waitFor("the progress after one scene", async () => (await auditText(s)) === "Sceny: 1/5 · problemy: 1 · $0.10");
      assert.deepEqual(await rowCounts(s, TABLES), { ai_comment: 1, ai_usage: 2, scene_summary: 5 });

      await menu(s, "Kopie zapasowe i przywracanie…");
      await s.waitFor("the list of copies", () => has(s, ".backup-row"));
      await s.run(`[...document.querySelectorAll(".backup-row")].find((r) => r.querySelector(".backup-meta").textContent.startsWith("ręczna")).querySelector("button").click(); return true;`);
      await answerBox(s, "Przywrócić kopię?", true);
      await s.waitFor("the dialog closed", async () => !(await has(s, ".backup-dialog")));
      standin.release();
      await mainView(s, "Spójność");
      await s.waitFor("the audit gone without a line", async () => (await auditText(s)) === null && (await statusLine(s)) === null);
      await waitViewText(s, "Streszczenia scen 0/5 5 do odświeżenia");
      await waitViewText(s, "Brak otwartych problemów ze spójnością.");
      assert.equal(standin.posts.length, 3);
      assert.equal(standin.pending(), 1);
      assert.deepEqual(await rowCounts(s, TABLES), { ai_comment: 0, ai_usage: 0, scene_summary: 0 });
    } finally {
      await tearDown(standin);
    }
  },

  async "chapter lengths, and the structure report streamed, stored once however often it is asked for"(t) {
    const words = (n) => Array.from({ length: n }, () => "słowo").join(" ");
    const book = {
      chapters: [
        { title: "K", scenes: [{ title: "S1", doc: P.doc(P.p(words(600))) }, { title: "S2", doc: P.doc(P.p(words(600))) }] },
        { title: "L", scenes: [{ title: "S3", doc: P.doc(P.p(words(300))) }] },
      ],
      structures: [{ name: "Mój schemat", beats: [{ title: "Początek", position: 0, scenes: ["S1"] }, { title: "Koniec", position: null, scenes: [] }] }],
    };
    const { s, standin } = await setUp(t, "Struktura", { book });
    try {
      await mainView(s, "Spójność");
      await consTab(s, "Struktura i tempo");
      await waitViewText(s, "Długość rozdziałów");
      await waitViewText(s, "średnio 750 słów");
      const bars = await s.run(`return [...document.querySelectorAll(".cons-view .chapter-bar")].map((b) => [b.title, parseFloat(b.querySelector(".cons-bar-fill").style.width)]);`);
      assert.deepEqual(bars, [["K: 1200 słów", 100], ["L: 300 słów", 25]]);
      await waitViewText(s, "Ocena AI: struktura, tempo, punkty zwrotne, wątki");

      // Streamed: the first piece shows while the rest is held.
      const first = "## Tempo\nRozdział L jest za krótki.";
      const rest = "\n<b>Punkt zwrotny</b> przychodzi za wcześnie.";
      standin.script(report(first + rest, { deltas: [first, rest], gateAfter: 5 }));
      await viewButton(s, "Oceń strukturę i tempo");
      await answerCostBox(s, true);
      await standin.atGate();
      await waitViewText(s, "Rozdział L jest za krótki.");
      assert.equal((await statusLine(s)).text, "Analizuję strukturę…");
      assert.ok(!(await viewText(s)).includes("Punkt zwrotny"));
      standin.release();
      await waitLine(s, "Gotowe ($0.05).");
      // Shown as text: the service's markup is not markup here.
      await waitViewText(s, "<b>Punkt zwrotny</b> przychodzi za wcześnie.");
      assert.equal(await has(s, ".cons-view b"), false);
      await tidyShots(t, s, "raport-struktury");

      const [post] = standin.posts;
      assertRequest(post, { system: STRUCTURE_SYSTEM, maxTokens: 2506, effort: "high" });
      assert.deepEqual(post.body.messages, [
        {
          role: "user",
          content: [
            "PLAN POWIEŚCI:",
            "K",
            "  - Scena „S1” (600 słów, Pomysł)",
            "  - Scena „S2” (600 słów, Pomysł)",
            "L",
            "  - Scena „S3” (300 słów, Pomysł)",
            "",
            "SCHEMAT „Mój schemat”:",
            "- Początek (zwykle ~0%): S1",
            "- Koniec: brak przypisanych scen",
          ].join("\n"),
        },
      ]);
      assert.deepEqual(await rows(s, "SELECT role, content FROM ai_message WHERE thread_id = 'analiza:struktura'"), [{ role: "assistant", content: first + rest }]);

      // Again: the new report replaces the old one.
      standin.script(report("Drugi raport."));
      await viewButton(s, "Oceń ponownie");
      await answerCostBox(s, true);
      await waitLine(s, "Gotowe ($0.05).");
      await waitViewText(s, "Drugi raport.");
      assert.deepEqual(await rows(s, "SELECT role, content FROM ai_message WHERE thread_id = 'analiza:struktura'"), [{ role: "assistant", content: "Drugi raport." }]);
      assert.equal(standin.posts.length, 2);
    } finally {
      await tearDown(standin);
    }
  },
};
