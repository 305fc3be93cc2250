// The AI panel and the notes tab in the real app, with the local stand-in
// service as the AI: comments on a scene pinned in the text, resolved and
// reopened; the author's own note over a selection, also after the text
// moved; the scene conversation streaming, keeping its last ten messages as
// history, marking a cut answer; the roles; an error box; and an answer that
// arrives after the author switched novels, or never arrives whole.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  answerCostBox,
  clearKey,
  closeNovel,
  dropAfter,
  httpError,
  jsonAnswer,
  recordPage,
  rightTab,
  startStandin,
  storeKey,
  storedAiSettings,
  textAnswer,
  useStandin,
} from "../ai_helpers.mjs";
import { clickText, createNovel, has, hostCall, openNovel, q, query, setWindowSize, texts } from "../page.mjs";
import { editorReady, exec, keys, saved, selectedScene, typeKeys, CTRL, ENTER } from "../writing_helpers.mjs";

const HOME = "\uE011";

// ---- helpers ---------------------------------------------------------------

const SCENE = "Ola weszła do kuchni. Za oknem padał deszcz. Kot spał na parapecie, a czajnik gwizdał.";

function monthKey(time = Date.now()) {
  const d = new Date(time);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}`;
}

/** A key in the keyring, the stand-in as the service, a novel whose scene holds SCENE. */
async function setUp(t, title) {
  clearKey();
  storeKey();
  const standin = await startStandin();
  const s = await t.app();
  await setWindowSize(s, 1400, 900);
  await useStandin(s, standin);
  await createNovel(s, title);
  await editorReady(s);
  await typeKeys(s, SCENE);
  await saved(s);
  return { s, standin };
}

async function tearDown(standin) {
  await standin.close();
  clearKey();
}

/** Selects the first occurrence of a phrase in the scene's editor, as a drag of the mouse would. */
async function selectPhrase(s, phrase) {
  await s.run(`const root = document.querySelector(".manuscript .ProseMirror");
    root.focus();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let text = "", nodes = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push([n, text.length]); text += n.data; }
    const at = text.indexOf(${q(phrase)});
    if (at < 0) throw new Error("no such phrase: " + ${q(phrase)});
    const place = (offset) => { const [n, start] = nodes.filter(([, st]) => st <= offset).pop(); return [n, offset - start]; };
    const range = document.createRange();
    range.setStart(...place(at));
    range.setEnd(...place(at + ${phrase.length}));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true;`);
}

/** Puts the caret at the very start of the scene's text, by the keyboard, so the editor follows at once. */
async function caretAtStart(s) {
  await s.run(`document.querySelector(".manuscript .ProseMirror").focus(); return true;`);
  await s.waitFor("the focus in the text", () => s.run(`return document.activeElement?.classList.contains("ProseMirror") ?? false;`));
  await keys(s, [CTRL, HOME]);
  await s.waitFor("the caret at the start", () =>
    s.run(`const sel = getSelection(); const root = document.querySelector(".manuscript .ProseMirror");
      if (!sel.isCollapsed) return false;
      const r = document.createRange(); r.setStart(root, 0); r.setEnd(sel.anchorNode, sel.anchorOffset);
      return r.toString() === "";`),
  );
}

/** The text the editor shows under each comment anchor, by comment id. */
async function anchoredTexts(s) {
  return s.run(`const out = {};
    for (const span of document.querySelectorAll(".manuscript [data-comment-id]")) {
      const id = span.dataset.commentId;
      out[id] = (out[id] ?? "") + span.textContent;
    }
    return out;`);
}

/** Comment anchors in the stored document of a scene: id → its text. */
async function storedAnchors(s, sceneId) {
  const [row] = await query(s, "SELECT doc FROM scene_text WHERE scene_id = ?", [sceneId]);
  const out = {};
  const walk = (node) => {
    for (const mark of node.marks ?? []) if (mark.type === "aiComment") out[mark.attrs.id] = (out[mark.attrs.id] ?? "") + (node.text ?? "");
    for (const child of node.content ?? []) walk(child);
  };
  walk(JSON.parse(row.doc));
  return out;
}

/** The comment card whose quote is the given text: clicks one of its buttons. */
async function cardButton(s, quote, label) {
  await s.waitFor(`“${label}” on the card „${quote}”`, () =>
    s.run(`const card = [...document.querySelectorAll(".comment-card")].find((c) => c.querySelector(".comment-quote")?.textContent === ${q(`„${quote}”`)});
      const button = card && [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === ${q(label)});
      if (!button || button.disabled) return false;
      button.click();
      return true;`),
  );
}

async function ask(s, question) {
  await s.waitFor("the question field", () => has(s, "textarea.ai-question"));
  await s.run(`document.querySelector("textarea.ai-question").focus(); return true;`);
  await s.type("textarea.ai-question", question + ENTER);
}

const shownMessages = (s) => s.run(`return [...document.querySelectorAll(".ai-chat-messages .ai-msg:not(.ai-msg-streaming)")].map((m) => m.textContent);`);
const streamingText = (s) => s.run(`return document.querySelector(".ai-msg-streaming")?.textContent ?? null;`);

const sqliteCount = (file, table) => Number(execFileSync("sqlite3", ["-readonly", file, `SELECT count(*) FROM ${table}`]).toString().trim());

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "a scene commented: pinned, one not found, resolved and reopened; the author's note over a selection, also after the text moved"(t) {
    const { s, standin } = await setUp(t, "Uwagi redaktora");
    try {
      const sceneId = await selectedScene(s);
      await rightTab(s, "✦ AI");
      await s.waitFor("the panel's scene", () => has(s, ".ai-scene"));
      standin.script(
        jsonAnswer(
          {
            comments: [
              { quote: "Za oknem padał deszcz.", category: "styl", comment: "Obraz zbyt ogólny.", suggestion: "Deszcz bębnił o parapet." },
              { quote: "Kot spał na parapecie", category: "logika", comment: "Kot śpi przy gwiżdżącym czajniku?", suggestion: "" },
              { quote: "Tego zdania nie ma w scenie", category: "spojnosc", comment: "Nie do przypięcia.", suggestion: "" },
            ],
          },
          { usage: { input_tokens: 5000, output_tokens: 1000 } },
        ),
      );
      await clickText(s, ".ai-actions button", "Skomentuj scenę");
      await s.waitFor("the busy text", async () => (await s.run(`return document.querySelector(".ai-busy")?.textContent;`)) === "Czytam scenę…");
      assert.equal(await s.run(`return [...document.querySelectorAll(".ai-actions button")].every((b) => b.disabled);`), true);
      await answerCostBox(s, true);
      await s.waitFor("the result", async () =>
        (await s.run(`return document.querySelector(".ai-result")?.textContent;`)) === "3 komentarze ($0.04) — 1 nie udało się przypiąć do tekstu",
      );
      const body = standin.posts[0].body;
      assert.equal(body.output_config.format.type, "json_schema");
      assert.match(body.messages[0].content, /Tekst sceny do skomentowania:\n<<<\nOla weszła do kuchni\./);

      const comments = await query(s, "SELECT id, quote, category, status FROM ai_comment ORDER BY created_at");
      assert.deepEqual(comments.map((c) => [c.category, c.status]), [["styl", "open"], ["logika", "open"], ["spojnosc", "open"]]);
      const [rain, cat] = comments;
      await s.waitFor("two anchors in the text", async () => Object.keys(await anchoredTexts(s)).length === 2);
      assert.deepEqual(await anchoredTexts(s), { [rain.id]: "Za oknem padał deszcz.", [cat.id]: "Kot spał na parapecie" });
      await saved(s);
      assert.deepEqual(await storedAnchors(s, sceneId), { [rain.id]: "Za oknem padał deszcz.", [cat.id]: "Kot spał na parapecie" });
      assert.equal(await s.run(`return document.querySelector(".ai-comment-count")?.textContent.startsWith("Komentarze AI do tej sceny: 3");`), true);

      // The notes tab.
      await rightTab(s, "Uwagi");
      await s.waitFor("three cards", async () => (await texts(s, ".uwagi-list .comment-card")).length === 3);
      assert.equal(await s.text(".uwagi-count"), "Uwagi (3)");
      assert.deepEqual(await texts(s, ".comment-missing"), ["Nie znaleziono tego fragmentu w tekście (zmieniony albo usunięty)."]);
      await t.shot(s, "uwagi-tab");

      // Resolved: its mark leaves the text and the file; reopened: pinned again.
      await cardButton(s, "Za oknem padał deszcz.", "✓ Rozwiązane");
      await s.waitFor("the mark gone", async () => !(rain.id in (await anchoredTexts(s))));
      await saved(s);
      assert.ok(!(rain.id in (await storedAnchors(s, sceneId))));
      assert.deepEqual(await query(s, "SELECT status FROM ai_comment WHERE id = ?", [rain.id]), [{ status: "resolved" }]);
      await s.click(".uwagi-closed input");
      await cardButton(s, "Za oknem padał deszcz.", "Otwórz ponownie");
      await s.waitFor("the mark back", async () => (await anchoredTexts(s))[rain.id] === "Za oknem padał deszcz.");
      await saved(s);
      assert.equal((await storedAnchors(s, sceneId))[rain.id], "Za oknem padał deszcz.");
      assert.deepEqual(await query(s, "SELECT status FROM ai_comment WHERE id = ?", [rain.id]), [{ status: "open" }]);

      // "💬" over a selection: the author's note covers exactly that text.
      await selectPhrase(s, "czajnik gwizdał");
      await s.waitFor("the formatting bar", () => has(s, '.format-bar button[title="Dodaj swoją uwagę do zaznaczenia"]'));
      await s.click('.format-bar button[title="Dodaj swoją uwagę do zaznaczenia"]');
      await s.waitFor("the new note", () => has(s, ".new-note textarea"));
      assert.equal(await s.text(".new-note .comment-quote"), "„czajnik gwizdał”");
      await s.run(`document.querySelector(".new-note textarea").focus(); return true;`);
      await s.type(".new-note textarea", "Sprawdzić, czy czajnik stał na gazie" + ENTER);
      await s.waitFor("the note stored", async () => (await query(s, "SELECT count(*) AS n FROM ai_comment WHERE category = 'autor'"))[0].n === 1);
      const [note] = await query(s, "SELECT id, quote, body FROM ai_comment WHERE category = 'autor'");
      assert.deepEqual({ quote: note.quote, body: note.body }, { quote: "czajnik gwizdał", body: "Sprawdzić, czy czajnik stał na gazie" });
      await s.waitFor("the note's mark", async () => (await anchoredTexts(s))[note.id] === "czajnik gwizdał");
      assert.ok((await texts(s, ".comment-card .comment-category")).includes("Moja uwaga"));

      // A note begun over "Ola weszła", then text typed before it: the note
      // still covers "Ola weszła", not the place the words have left.
      await selectPhrase(s, "Ola weszła");
      await s.waitFor("the formatting bar", () => has(s, '.format-bar button[title="Dodaj swoją uwagę do zaznaczenia"]'));
      await s.click('.format-bar button[title="Dodaj swoją uwagę do zaznaczenia"]');
      await s.waitFor("the new note", () => has(s, ".new-note textarea"));
      await caretAtStart(s);
      await typeKeys(s, "Rano ");
      await s.waitFor("the moved text", () => s.run(`return document.querySelector(".manuscript .ProseMirror").textContent.startsWith("Rano Ola weszła");`));
      await s.run(`document.querySelector(".new-note textarea").focus(); return true;`);
      await s.type(".new-note textarea", "Kim jest Ola?" + ENTER);
      await s.waitFor("the second note", async () => (await query(s, "SELECT count(*) AS n FROM ai_comment WHERE category = 'autor'"))[0].n === 2);
      const [moved] = await query(s, "SELECT id FROM ai_comment WHERE body = 'Kim jest Ola?'");
      await s.waitFor("the second note's mark", async () => (await anchoredTexts(s))[moved.id] !== undefined);
      assert.equal((await anchoredTexts(s))[moved.id], "Ola weszła");
      await saved(s);
      assert.equal((await storedAnchors(s, sceneId))[moved.id], "Ola weszła");
      assert.equal((await query(s, "SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId]))[0].plain, "Rano " + SCENE);
    } finally {
      await tearDown(standin);
    }
  },

  async "the scene conversation streams, sends the last ten messages, marks a cut answer; roles hide and show it; an error box"(t) {
    const { s, standin } = await setUp(t, "Rozmowa o scenie");
    try {
      const sceneId = await selectedScene(s);
      // Fourteen messages of an earlier conversation.
      const earlier = Array.from({ length: 14 }, (_, i) => ({
        role: i % 2 === 0 ? "user" : "assistant",
        content: i % 2 === 0 ? `Pytanie ${i / 2 + 1}` : `Odpowiedź ${(i + 1) / 2}`,
      }));
      await exec(
        s,
        earlier.map((m, i) => ({
          sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES (?, ?, ?, ?, ?)",
          params: [`01J0000000000000000000${String(i).padStart(4, "0")}`, "chat:" + sceneId, m.role, m.content, 1000 + i],
        })),
      );
      await rightTab(s, "✦ AI");
      await s.waitFor("the earlier conversation", async () => (await shownMessages(s)).length === 14);

      // Held before its first piece: "…"; then after it: the piece.
      standin.script(textAnswer("Dialog brzmi naturalnie. Drugie zdanie.", { deltas: ["Dialog brzmi naturalnie.", " Drugie zdanie."], gateAfter: 3 }));
      await ask(s, "Czy dialog brzmi naturalnie?");
      await answerCostBox(s, true);
      await standin.atGate();
      await s.waitFor("“…” before the first text", async () => (await streamingText(s)) === "…");
      assert.equal(await s.run(`return document.querySelector("textarea.ai-question").value;`), "");
      standin.release();
      await s.waitFor("the stored pair", async () => (await shownMessages(s)).length === 16);
      assert.deepEqual((await shownMessages(s)).slice(-2), ["Czy dialog brzmi naturalnie?", "Dialog brzmi naturalnie. Drugie zdanie."]);
      const sent = standin.posts[0].body.messages;
      assert.equal(sent.length, 12);
      assert.deepEqual(sent.slice(1, 11), earlier.slice(4));
      assert.deepEqual(sent[11], { role: "user", content: "Czy dialog brzmi naturalnie?" });
      assert.equal((await query(s, "SELECT count(*) AS n FROM ai_message WHERE thread_id = ?", ["chat:" + sceneId]))[0].n, 16);

      standin.script(textAnswer("Zakończenie jest za szybkie. Warto je rozwinąć.", { deltas: ["Zakończenie jest za szybkie.", " Warto je rozwinąć."], gateAfter: 4 }));
      await ask(s, "Co z zakończeniem?");
      await answerCostBox(s, true);
      await standin.atGate();
      await s.waitFor("the first piece streaming", async () => (await streamingText(s)) === "Zakończenie jest za szybkie.");
      await t.shot(s, "panel-streaming");
      await s.run(`document.querySelector(".right-tab-body").scrollTop = 0; return true;`);
      await t.shot(s, "panel-top");
      standin.release();
      await s.waitFor("the second pair", async () => (await shownMessages(s)).length === 18);

      // An answer cut at its length limit is stored with its mark.
      standin.script(textAnswer("Scena urywa się w pół", { stopReason: "max_tokens" }));
      await ask(s, "Opisz całą scenę");
      await answerCostBox(s, true);
      await s.waitFor("the cut answer", async () => (await shownMessages(s)).length === 20);
      const [last] = await query(s, "SELECT content FROM ai_message WHERE thread_id = ? ORDER BY at DESC LIMIT 1", ["chat:" + sceneId]);
      assert.equal(last.content, "Scena urywa się w pół\n\n[odpowiedź ucięta]");

      // Roles: the provocateur has no conversation, the reader has it back.
      await clickText(s, ".ai-role", "Prowokator");
      await s.waitFor("the conversation hidden", async () => !(await has(s, ".ai-chat")));
      assert.equal((await storedAiSettings(s)).mode, "prowokator");
      await clickText(s, ".ai-role", "Czytelnik");
      await s.waitFor("the conversation back", async () => (await shownMessages(s)).length === 20);

      // A refused key: the error box with its way to the settings, the question back in the field.
      standin.script(httpError(401));
      await ask(s, "Jeszcze jedno pytanie");
      await answerCostBox(s, true);
      await s.waitFor("the error box", () => has(s, ".ai-chat .ai-error"));
      assert.match(await s.text(".ai-chat .ai-error"), /Klucz API jest nieprawidłowy albo wygasł\. Sprawdź go w ustawieniach AI\./);
      assert.equal(await s.run(`return document.querySelector("textarea.ai-question").value;`), "Jeszcze jedno pytanie");
      assert.equal((await shownMessages(s)).length, 20);
      await s.run(`document.querySelector(".ai-chat .ai-error").scrollIntoView({ block: "center" }); return true;`);
      await t.shot(s, "error-box");
      // The same in the dark theme (system → light → dark).
      await s.click(".theme-button");
      await s.click(".theme-button");
      await s.waitFor("the dark theme", async () => (await s.run(`return document.documentElement.dataset.theme ?? null;`)) === "dark");
      await t.shot(s, "error-box-dark");
      await clickText(s, ".ai-chat .ai-error button", "Ustawienia AI");
      await s.waitFor("the AI settings", () => has(s, ".ai-settings-dialog"));
    } finally {
      await tearDown(standin);
    }
  },

  async "an answer that comes after the author switched novels is counted and lands nowhere; a dropped answer stores nothing"(t) {
    const { s, standin } = await setUp(t, "Pierwsza");
    try {
      await closeNovel(s);
      await createNovel(s, "Druga");
      await closeNovel(s);
      await openNovel(s, "Pierwsza");
      await recordPage(s);
      await rightTab(s, "✦ AI");
      await s.waitFor("the panel's scene", () => has(s, ".ai-scene"));

      standin.script(textAnswer("To odpowiedź dla pierwszej powieści.", { deltas: ["To odpowiedź", " dla pierwszej powieści."], gateAfter: 4 }));
      await ask(s, "Co dalej?");
      await answerCostBox(s, true);
      await standin.atGate();
      await s.waitFor("the answer streaming", async () => (await streamingText(s)) === "To odpowiedź");
      const before = (await storedAiSettings(s)).spent?.[monthKey()] ?? 0;

      await closeNovel(s);
      await openNovel(s, "Druga");
      standin.release();
      await s.waitFor("the answer's cost counted", async () => ((await storedAiSettings(s)).spent?.[monthKey()] ?? 0) > before);
      await rightTab(s, "✦ AI");
      await s.waitFor("the panel's scene", () => has(s, ".ai-scene"));
      assert.equal(await has(s, ".ai-msg"), false);
      assert.equal(await has(s, ".ai-error"), false);
      for (const table of ["ai_message", "ai_usage"]) assert.equal((await query(s, `SELECT count(*) AS n FROM ${table}`))[0].n, 0, table);
      // The first novel is closed: its file is read as it lies on the disk.
      const projects = await hostCall(s, "list_projects");
      const first = projects.find((p) => p.name === "Pierwsza");
      assert.ok(first);
      assert.equal(sqliteCount(first.path, "ai_message"), 0);
      assert.equal(sqliteCount(first.path, "ai_usage"), 0);

      // The connection drops in the middle of an answer.
      standin.script(dropAfter(textAnswer("Zaczynam odpowiadać i nagle", { deltas: 3 }), 5));
      await ask(s, "Czy to się urwie?");
      await answerCostBox(s, true);
      await s.waitFor("the error", async () => (await s.run(`return document.querySelector(".ai-chat .ai-error")?.textContent ?? "";`)).includes("Brak połączenia z serwerem Claude. Sprawdź internet."));
      assert.equal(await has(s, ".ai-msg"), false);
      assert.equal(await s.run(`return document.querySelector("textarea.ai-question").value;`), "Czy to się urwie?");
      assert.equal((await query(s, "SELECT count(*) AS n FROM ai_message"))[0].n, 0);
    } finally {
      await tearDown(standin);
    }
  },
};

