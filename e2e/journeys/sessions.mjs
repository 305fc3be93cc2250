// Work sessions, goals and the day log in the real app: typing makes and
// continues a session; closing asks what next and keeps the note; a scene
// whose stale anchors are cleared on opening starts nothing; the welcome-back
// summary after a break; "Postępy i cele" with its goals, tiles and chart.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { KEY, answerMessageBox, clickText, createNovel, fileQuery, has, hostCall, keys, q, query, setWindowSize, texts } from "../page.mjs";
import { editorReady, localDay, openFirstNovel, saved, selectedScene, typeKeys } from "../writing_helpers.mjs";
import { answerCostBox, textAnswer, withAiNovel } from "../ai_helpers.mjs";

const HOUR = 3_600_000;
const MIN = 60_000;


/** Asks the window to close, as its close button does. */
async function requestClose(s) {
  await s.run(`window.__kalamoCloseRequested(); return true;`);
}

async function windowGone(s) {
  await s.waitFor("the window to close", async () => {
    try {
      await s.title();
      return false;
    } catch {
      return true;
    }
  });
}

const QUESTION = `[role=dialog][aria-label="Co dalej następnym razem?"]`;

async function questionShown(s) {
  await s.waitFor("“Co dalej następnym razem?”", () => has(s, QUESTION));
}

/** Types a few words at the end of the open scene and waits for them to be written. */
async function write(s, text) {
  await editorReady(s);
  await s.run(`const d = document.querySelector(".manuscript .doc"); const r = document.createRange(); r.selectNodeContents(d); r.collapse(false);
    getSelection().removeAllRanges(); getSelection().addRange(r); return true;`);
  await typeKeys(s, text);
  await saved(s);
}

/** Closes the novel to the project list (leaving without a note when asked) and opens it again. */
async function reopenNovel(s) {
  await s.click(".project-name-button");
  await clickText(s, ".project-menu .menu-item", "Zamknij powieść (lista projektów)");
  await s.waitFor("the project list", async () => {
    if (await has(s, QUESTION)) await clickText(s, `${QUESTION} button`, "Zamknij bez notatki");
    return has(s, ".project-item");
  });
  await openFirstNovel(s);
}

const sessionRows = (s) => query(s, "SELECT id, started_at, ended_at, words, scenes, next_plan FROM work_session ORDER BY ended_at");

/** Stores a work session as if written in an earlier run. */
async function seedSession(s, id, endedAgo, extra = {}) {
  const ended = Date.now() - endedAgo;
  await hostCall(s, "db_exec", {
    statements: [
      {
        sql: "INSERT INTO work_session (id, started_at, ended_at, words, scenes, next_plan, ai_recap) VALUES (?, ?, ?, ?, ?, ?, ?)",
        params: [id, ended - (extra.length ?? 40 * MIN), ended, extra.words ?? 0, JSON.stringify(extra.scenes ?? {}), extra.nextPlan ?? "", extra.aiRecap ?? ""],
      },
    ],
  });
}

/**
 * Waits past the moment the welcome-back summary would open by itself: a
 * timer set now fires after the program's own (set when the window showed,
 * with the same delay), and a host command sent then is answered after the
 * program's read of the sessions.
 */
async function pastGreeting(s) {
  await s.run(`await new Promise((r) => setTimeout(r, 600));
    await window.webkit.messageHandlers.kalamo.postMessage(JSON.stringify({ cmd: "db_query", args: { sql: "SELECT 1", params: [] } }));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`);
}

export const journeys = {
  async "typing makes one work session, continued after an hour's break and not after two hours and a minute"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Sesje");
    await write(s, "Pierwsze trzy słowa");
    await s.waitFor("one session", async () => (await sessionRows(s)).length === 1);
    const [first] = await sessionRows(s);
    const sceneId = await selectedScene(s);
    assert.equal(first.words, 3);
    assert.deepEqual(JSON.parse(first.scenes), { [sceneId]: 3 });

    // The same session, ended an hour ago in an earlier run: continued.
    await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE work_session SET ended_at = ?, next_plan = 'plan'", params: [Date.now() - HOUR] }] });
    await reopenNovel(s);
    await write(s, " i dwa");
    await s.waitFor("the session extended", async () => (await sessionRows(s))[0]?.words === 5);
    const rows = await sessionRows(s);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].id, first.id);
    assert.equal(rows[0].next_plan, "plan", "the note written meanwhile survives the session's update");
    assert.ok(rows[0].ended_at > Date.now() - MIN);

    // Two hours and a minute later: a new one.
    await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE work_session SET ended_at = ?", params: [Date.now() - 2 * HOUR - MIN] }] });
    await reopenNovel(s);
    await write(s, " oraz jedno");
    await s.waitFor("a second session", async () => (await sessionRows(s)).length === 2);
    const [, second] = await sessionRows(s);
    assert.notEqual(second.id, first.id);
    assert.equal(second.words, 2);
  },

  async "closing after typing asks what next: back to writing, Ctrl+Enter keeps the trimmed note, an erased note is stored empty, the check box stops the question"(t) {
    let s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Zamykanie");
    await editorReady(s);
    await typeKeys(s, "Tekst tuż przed zamknięciem");
    // Right after typing, the save still waiting: the question comes all the same.
    await requestClose(s);
    await questionShown(s);
    assert.deepEqual(await texts(s, `${QUESTION} .dialog-text`), ["Krótka notatka dla siebie — zobaczysz ją po powrocie w podsumowaniu „Witaj z powrotem”."]);
    await t.shot(s, "close-question");
    await clickText(s, `${QUESTION} button`, "Wróć do pisania");
    await s.waitFor("the question gone", async () => !(await has(s, QUESTION)));
    assert.equal(await s.title(), "Zamykanie — Kalamo");

    await requestClose(s);
    await questionShown(s);
    await s.run(`document.querySelector(${q(QUESTION + " textarea")}).focus(); return true;`);
    await typeKeys(s, "  dokończyć rozmowę  ");
    // The window closes under the key action, which may then answer with an error.
    await keys(s, [KEY.ctrl, KEY.enter]).catch(() => undefined);
    await windowGone(s);
    await t.stopApp(s);
    assert.deepEqual(fileQuery(t, "SELECT next_plan FROM work_session"), [{ next_plan: "dokończyć rozmowę" }]);
    assert.deepEqual(fileQuery(t, "SELECT plain FROM scene_text"), [{ plain: "Tekst tuż przed zamknięciem" }]);

    // Back within two hours: the same session, its note in the box; erased and saved, it is stored empty.
    s = await t.app();
    await openFirstNovel(s);
    await write(s, " dalej");
    await requestClose(s);
    await questionShown(s);
    assert.equal(await s.run(`return document.querySelector(${q(QUESTION + " textarea")}).value;`), "dokończyć rozmowę");
    await s.run(`const a = document.querySelector(${q(QUESTION + " textarea")}); a.focus(); a.select(); return true;`);
    await keys(s, KEY.del);
    await clickText(s, `${QUESTION} button`, "Zapisz i zamknij");
    await windowGone(s);
    await t.stopApp(s);
    assert.deepEqual(fileQuery(t, "SELECT next_plan FROM work_session"), [{ next_plan: "" }]);

    // The check box: no question from then on.
    s = await t.app();
    await openFirstNovel(s);
    await write(s, " znowu");
    await requestClose(s);
    await questionShown(s);
    await s.run(`[...document.querySelectorAll(${q(QUESTION + " label")})].find((l) => l.textContent.startsWith("Nie pytaj przy zamykaniu")).querySelector("input").click(); return true;`);
    await clickText(s, `${QUESTION} button`, "Zamknij bez notatki");
    await windowGone(s);
    await t.stopApp(s);
    s = await t.app();
    await openFirstNovel(s);
    await write(s, " i koniec");
    await requestClose(s);
    await windowGone(s);
    await t.stopApp(s);
    assert.deepEqual(fileQuery(t, "SELECT plain FROM scene_text"), [{ plain: "Tekst tuż przed zamknięciem dalej znowu i koniec" }]);
  },

  async "a scene whose stale anchor is cleared on opening starts no work session and brings no question"(t) {
    const s = await t.app();
    await createNovel(s, "Kotwice");
    await editorReady(s);
    const sceneId = await selectedScene(s);
    const doc = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Dawno ", marks: [{ type: "aiComment", attrs: { id: "01JGONECOMMENT000000000001", kind: "ai" } }] }, { type: "text", text: "temu." }] }] };
    await hostCall(s, "db_exec", { statements: [{ sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, 'Dawno temu.', 2, 11, 1)", params: [sceneId, JSON.stringify(doc)] }] });
    await reopenNovel(s);
    await s.waitFor("the anchor cleared and written", async () => {
      const [row] = await query(s, "SELECT doc FROM scene_text WHERE scene_id = ?", [sceneId]);
      return row && !row.doc.includes("aiComment");
    });
    // Closing waits for the session writes, so nothing is still on its way.
    await requestClose(s);
    await windowGone(s);
    await t.stopApp(s);
    assert.deepEqual(fileQuery(t, "SELECT count(*) AS n FROM work_session"), [{ n: 0 }]);
  },

  async "welcome back after three hours: its sections, a touched scene opened on click; not after 2 h 59 min; no sessions yet"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Powrót");
    // Before any session: the menu's summary says so.
    await s.click(".project-name-button");
    await clickText(s, ".project-menu .menu-item", "Ostatnie sesje — co zrobione, co dalej");
    await s.waitFor("the summary", () => has(s, `[role=dialog][aria-label="Ostatnie sesje"]`));
    assert.match(await s.run(`return document.querySelector('[role=dialog][aria-label="Ostatnie sesje"]').textContent;`), /Nie ma jeszcze zapisanych sesji pracy\. Pojawią się, gdy zaczniesz pisać — następnym razem zobaczysz tu, co zrobiłeś i co planowałeś dalej\./);
    await clickText(s, `[role=dialog] button`, "Do pisania");
    await s.waitFor("the summary closed", async () => !(await has(s, "[role=dialog]")));

    const first = await selectedScene(s);
    await clickText(s, ".tree-add", "+S");
    await s.waitFor("a second scene", async () => (await selectedScene(s)) !== first);
    const second = await selectedScene(s);
    await seedSession(s, "01JSESSIONOLD0000000000001", 30 * HOUR, { words: 120, scenes: { [first]: 120 } });
    await seedSession(s, "01JSESSIONLAST000000000001", 3 * HOUR, { words: 40, scenes: { [first]: 40 }, nextPlan: "dokończyć rozmowę w karczmie" });
    await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE node SET title = 'Karczma' WHERE id = ?", params: [first] }] });
    await s.click(`.tree-row[data-id="${second}"]`);
    await s.waitFor("the second scene selected", async () => (await selectedScene(s)) === second);

    // Three hours: the summary opens by itself.
    await reopenNovel(s);
    const PANEL = `[role=dialog][aria-label="Witaj z powrotem"]`;
    await s.waitFor("“Witaj z powrotem” with its sections", () => has(s, `${PANEL} .welcome-section`));
    const text = await s.run(`return document.querySelector(${q(PANEL)}).textContent;`);
    for (const part of ["Ostatnio", "Na teraz", "Twoja notatka „na następny raz”", "Wcześniejsze sesje (1)", "Pokazuj po otwarciu powieści (po przerwie)"]) assert.ok(text.includes(part), `“${part}” in ${text}`);
    assert.match(text, /Karczma · Rozdział 1\+40 słów/);
    assert.equal(await s.run(`return document.querySelector(${q(PANEL + " [aria-expanded]")})?.getAttribute("aria-expanded");`), "false");
    assert.equal(await s.run(`return document.querySelector(${q(PANEL + " textarea")})?.value;`), "dokończyć rozmowę w karczmie");
    await t.shot(s, "welcome-back");
    await clickText(s, `${PANEL} .welcome-scene`, "Karczma");
    await s.waitFor("the touched scene open", async () => (await selectedScene(s)) === first && !(await has(s, PANEL)));

    // 2 h 59 min: not by itself.
    await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE work_session SET ended_at = ? WHERE id = '01JSESSIONLAST000000000001'", params: [Date.now() - 3 * HOUR + MIN] }] });
    await reopenNovel(s);
    await pastGreeting(s);
    assert.equal(await has(s, PANEL), false);
  },

  async "the assistant's recap in the welcome-back summary is stored with the session and shown again without a call"(t) {
    await withAiNovel(t, "Przypomnienie", async (s, standin) => {
      await write(s, "Ola weszła do kuchni i nastawiła czajnik.");
      await s.waitFor("the session", async () => (await sessionRows(s)).length === 1);
      await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE work_session SET started_at = ?, ended_at = ?", params: [Date.now() - 3 * HOUR - 20 * MIN, Date.now() - 3 * HOUR] }] });
      await reopenNovel(s);
      const PANEL = `[role=dialog][aria-label="Witaj z powrotem"]`;
      await s.waitFor("“Witaj z powrotem” with its sections", () => has(s, `${PANEL} .recap-ai`));
      const answer = "Ostatnio Ola weszła do kuchni. Dalej: rozmowa przy herbacie.";
      standin.script(textAnswer(answer));
      await clickText(s, `${PANEL} .recap-ai button`, "Przypomnij mi, co się działo");
      await answerCostBox(s, true);
      await s.waitFor("the recap", () => s.run(`return document.querySelector(${q(PANEL + " .recap-ai .ai-report")})?.textContent === ${q(answer)};`));
      assert.deepEqual(await query(s, "SELECT ai_recap FROM work_session"), [{ ai_recap: answer }]);
      const calls = standin.posts.length;
      assert.equal(calls, 1);

      // Opened again from the menu: the stored recap, no new call.
      await clickText(s, `${PANEL} button`, "Do pisania");
      await s.waitFor("the summary closed", async () => !(await has(s, PANEL)));
      await s.click(".project-name-button");
      await clickText(s, ".project-menu .menu-item", "Ostatnie sesje — co zrobione, co dalej");
      await s.waitFor("the stored recap", () => s.run(`return document.querySelector(${q(PANEL + " .recap-ai .ai-report")})?.textContent === ${q(answer)};`));
      assert.equal(standin.posts.length, calls);
      assert.equal(await s.run(`return [...document.querySelectorAll(${q(PANEL + " .recap-ai button")})].map((b) => b.textContent).join();`), "Przypomnij ponownie");
    });
  },

  async "goals and statistics: the counter without and with a daily goal, a seeded month in the tiles and the chart, no scenes"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Cele");
    const day = (ago) => localDay(new Date(new Date().setHours(12, 0, 0, 0)).setDate(new Date().getDate() - ago));
    // A month: three days in a row before today, a day of deleting, older days.
    const log = { 1: 300, 2: 200, 3: 100, 4: -50, 6: 700, 12: 450, 25: 50 };
    await hostCall(s, "db_exec", {
      statements: Object.entries(log).map(([ago, words]) => ({ sql: "INSERT INTO writing_log (day, words) VALUES (?, ?)", params: [day(Number(ago)), words] })),
    });
    await reopenNovel(s);
    await editorReady(s);
    const counter = () => s.run(`return document.querySelector(".progress-counter")?.textContent.trim() ?? "";`);

    // Before today's writing: the streak is three days.
    await s.click(".progress-counter");
    const DIALOG = `[role=dialog][aria-label="Postępy i cele"]`;
    await s.waitFor("the statistics", () => has(s, `${DIALOG} .progress-body[data-ready]`));
    const tile = (label) => s.run(`return [...document.querySelectorAll(".stat-tile")].find((e) => e.querySelector(".stat-tile-label")?.textContent === ${q(label)})?.textContent ?? null;`);
    assert.match(await tile("Seria"), /^Seria3dni pisania z rzędu$/);
    await clickText(s, `${DIALOG} .dialog-close`, "✕");

    await write(s, "Dziś piszę cztery słowa");
    assert.match(await counter(), /^dziś \+4/);
    await s.click(".progress-counter");
    await s.waitFor("the statistics", () => has(s, `${DIALOG} .progress-body[data-ready]`));
    assert.match(await tile("Seria"), /^Seria4dni pisania z rzędu$/);
    assert.match(await tile("Dziś"), /^Dziś4/);
    // No bar for the day of deleting, nor for the days without words.
    const bars = await s.run(`return Object.fromEntries([...document.querySelectorAll(".chart-day")].map((d) => [d.dataset.day, d.querySelector(".chart-bar") !== null]));`);
    assert.equal(Object.keys(bars).length, 30);
    assert.equal(bars[day(4)], false);
    assert.equal(bars[day(5)], false);
    assert.equal(bars[day(6)], true);
    assert.equal(bars[day(0)], true);

    // "Słów dziennie" 500: stored, a goal line on the chart, the counter with its goal.
    await s.run(`const i = [...document.querySelectorAll(".goal-input")].find((l) => l.textContent.startsWith("Słów dziennie")).querySelector("input"); i.focus(); return true;`);
    await typeKeys(s, "500");
    await keys(s, KEY.enter);
    await s.waitFor("the goal stored", async () => (await query(s, "SELECT value FROM meta WHERE key = 'goal_daily'"))[0]?.value === "500");
    await s.waitFor("the goal line", () => s.run(`return document.querySelector(".chart-goal")?.textContent === "cel 500";`));
    assert.match(await tile("Dziś"), /1% z 500/);
    // Hovering a day: its words and its weekday and date.
    const el = await s.cmd("POST", "/element", { using: "css selector", value: `.chart-day[data-day="${day(6)}"]` });
    await s.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", actions: [{ type: "pointerMove", origin: el, x: 0, y: 0 }] }] });
    const weekday = ["nd", "pn", "wt", "śr", "cz", "pt", "sb"][new Date(`${day(6)}T12:00:00`).getDay()];
    await s.waitFor("the hover text", () => s.run(`return document.querySelector(".day-chart-hover").textContent.includes(${q(weekday + ", ")});`));
    assert.match(await s.text(".day-chart-hover"), /^\+?700 słów · /);
    await t.shot(s, "progress-light");
    // The pointer leaves the chart, and the day's tooltip window goes before the next pictures.
    const head = await s.cmd("POST", "/element", { using: "css selector", value: `${DIALOG} .dialog-head h2` });
    await s.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", actions: [{ type: "pointerMove", origin: head, x: 0, y: 0 }] }] });
    await s.waitFor("no tooltip window", () =>
      execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Kalamo"]).toString().trim().split(/\s+/).every((id) => {
        const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(execFileSync("xdotool", ["getwindowgeometry", id]).toString()) ?? [0, 0, 0];
        return Number(w) > 300 || Number(h) > 200;
      }),
    );
    // The theme button goes system → light → dark.
    await s.waitFor("the dark theme", async () => {
      if ((await s.run(`return document.documentElement.dataset.theme ?? null;`)) === "dark") return true;
      await s.run(`document.querySelector(".theme-button").click(); return true;`);
      return false;
    });
    await t.shot(s, "progress-dark");
    await clickText(s, `${DIALOG} .dialog-close`, "✕");
    await s.waitFor("the counter with its goal", async () => /^dziś 4\/500/.test(await counter()));
    await t.shot(s, "top-bar-goal");

    // No scenes: the average is 0, not a NaN.
    await clickText(s, ".tree-row .tree-title", "Rozdział 1");
    await s.run(`document.querySelector(".tree-row.selected").focus(); return true;`);
    await keys(s, KEY.del);
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("the tree empty", async () => !(await has(s, ".tree-row")));
    await s.click(".progress-counter");
    await s.waitFor("the statistics", () => has(s, `${DIALOG} .progress-body[data-ready]`));
    assert.ok((await s.text(DIALOG)).includes("Sceny według etapu pracy (0, średnio 0 słów)"));
  },
};
