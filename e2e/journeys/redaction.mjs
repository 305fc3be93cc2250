// Parallel redaction in the real app, with the local stand-in service as the
// AI: a fragment with a mention, a bold word and a comment anchor is
// rewritten; one change is rejected and stays rejected after the proposal is
// edited; only the chosen changes go in, bold, anchor and mention kept, the
// text kept as a revision first, and one Ctrl+Z takes it back. A new
// paragraph break replaces the fragment whole; a cut answer cannot be
// applied; a scene whose editor has gone gets its message.
import assert from "node:assert/strict";
import { answerBox, answerCostBox, closeNovel, rightTab, textAnswer, withAiNovel } from "../ai_helpers.mjs";
import { P, seedBook } from "../consistency_helpers.mjs";
import { clickText, has, openNovel, q, query, texts } from "../page.mjs";
import { clickRow, editorReady, editorText, exec, keys, saved, typeKeys, CTRL } from "../writing_helpers.mjs";

const MIRA = "01JKCARD000000000000000MRA";
const COMMENT = "01JKKOMENTARZ0000000000001";
const FIRST = "Wtedy Mira z Doliny weszla bardzo cicho do karczmy.";
const SECOND = "Karczmarz milczał długo i patrzył w okno.";
const USAGE = { input_tokens: 3000, output_tokens: 400 };
const NOT_OPEN = "Scena nie jest otwarta w edytorze — otwórz ją i spróbuj ponownie.";
const CUT = "Odpowiedź AI została ucięta — zaznacz krótszy fragment.";

const bold = (text) => ({ type: "text", text, marks: [{ type: "bold" }] });
const anchored = (text) => ({ type: "text", text, marks: [{ type: "aiComment", attrs: { id: COMMENT, kind: "ai" } }] });

/** A long scene first, so that in the chapter's view the second one is far below and has no editor. */
function book() {
  const filler = Array.from({ length: 120 }, (_, i) => P.p(`Akapit ${i + 1}: deszcz padał nad doliną, a wiatr szarpał okiennicami.`));
  return {
    chapters: [
      {
        title: "K",
        scenes: [
          { title: "Długa", doc: P.doc(...filler) },
          { title: "Karczma", doc: P.doc(P.p("Wtedy ", P.mention(MIRA, "Mira"), " weszla ", bold("bardzo"), " cicho do ", anchored("karczmy"), "."), P.p(SECOND)) },
        ],
      },
    ],
    cards: [{ id: MIRA, kind: "postac", name: "Mira z Doliny" }],
  };
}

/** Selects a phrase of the scene's editor as a drag of the mouse would. */
async function selectPhrase(s, phrase) {
  await s.run(`const root = document.querySelector(".manuscript .ProseMirror");
    root.focus();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let text = "", nodes = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push([n, text.length]); text += n.data; }
    const at = text.indexOf(${q(phrase)});
    if (at < 0) throw new Error("no such phrase: " + ${q(phrase)});
    const place = (offset, end) => { const [n, start] = nodes.filter(([, st]) => (end ? st < offset : st <= offset)).pop(); return [n, offset - start]; };
    const range = document.createRange();
    range.setStart(...place(at, false));
    range.setEnd(...place(at + ${phrase.length}, true));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true;`);
}

const dialogOpen = (s) => has(s, ".redaction-dialog");
const proposalText = (s) => s.run(`return document.querySelector(".redaction-proposal")?.value ?? null;`);
const buttonState = (s, label) =>
  s.run(`const b = [...document.querySelectorAll(".redaction-dialog button")].find((x) => x.textContent === ${q(label)}); return b ? { disabled: b.disabled, title: b.title } : null;`);
const changeRows = (s) =>
  s.run(`return [...document.querySelectorAll(".redaction-change-list li")].map((li) => [li.textContent, li.querySelector("input").checked]);`);
const dialogError = (s) => s.run(`return document.querySelector(".redaction-dialog [role=alert]")?.textContent ?? null;`);

/** Opens the dialog on a phrase of the open scene and asks for a proposal answered with `answer`. */
async function propose(s, standin, phrase, answer, options = {}) {
  await selectPhrase(s, phrase);
  await s.waitFor("“Przeredaguj zaznaczenie…” enabled", () =>
    s.run(`return [...document.querySelectorAll(".ai-actions button")].some((b) => b.textContent === "Przeredaguj zaznaczenie…" && !b.disabled);`),
  );
  await clickText(s, ".ai-actions button", "Przeredaguj zaznaczenie…");
  await s.waitFor("the redaction dialog", () => dialogOpen(s));
  standin.script(textAnswer(answer, { usage: USAGE, ...options }));
  await clickText(s, ".redaction-controls button", "Zaproponuj");
  await answerCostBox(s, true);
  await s.waitFor("the proposal", async () => (await proposalText(s)) === answer.trim() && (await buttonState(s, "Przerwij")) === null);
}

async function closeDialog(s) {
  await clickText(s, ".redaction-dialog button", "Odrzuć i zamknij");
  await s.waitFor("the dialog closed", async () => !(await dialogOpen(s)));
}

export const journeys = {
  async "a fragment rewritten: a rejected change stays rejected, formatting kept, a revision first and undone at once; a paragraph break, a cut answer and a closed scene"(t) {
    await withAiNovel(t, "Redakcja", async (s, standin) => {
      const ids = await seedBook(s, book());
      const sceneId = ids.Karczma;
      await exec(s, [
        {
          sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at, confidence, refs) VALUES (?, ?, 'karczmy', 'styl', 'Może gospody?', 'open', ?, '', '[]')",
          params: [COMMENT, sceneId, Date.now()],
        },
      ]);
      await closeNovel(s);
      await openNovel(s, "Redakcja");
      await clickRow(s, "Karczma");
      await editorReady(s);
      await rightTab(s, "✦ AI");
      await clickText(s, ".ai-role", "Redaktor");

      // The proposal: a typo mended and a word changed; both chosen at first.
      await propose(s, standin, FIRST, "Wtedy Mira z Doliny weszła bardzo cichutko do karczmy.");
      const body = standin.posts[0].body;
      assert.match(JSON.stringify(body.system), /Twoja rola: redaktor\. Dostajesz fragment tekstu do przeredagowania\./);
      assert.ok(body.messages[0].content.endsWith(`Fragment do przeredagowania:\n<<<\n${FIRST}\n>>>`));
      assert.deepEqual(await changeRows(s), [
        ["weszla weszła", true],
        ["cicho cichutko", true],
      ]);
      await t.shot(s, "dialog");

      // "cichutko" rejected; then the proposal edited ahead of it: still rejected.
      await s.run(`[...document.querySelectorAll(".redaction-change-list input")][1].click(); return true;`);
      await s.waitFor("one of two chosen", async () => (await texts(s, ".redaction-changes-head span"))[0] === "Zmiany (1 z 2 wybranych)");
      await s.run(`const box = document.querySelector(".redaction-proposal"); box.focus(); box.setSelectionRange(0, 5); return true;`);
      await typeKeys(s, "Wówczas");
      await s.waitFor("the diff of the edited proposal", async () => (await changeRows(s)).length === 3);
      assert.deepEqual(await changeRows(s), [
        ["Wtedy Wówczas", true],
        ["weszla weszła", true],
        ["cicho cichutko", false],
      ]);
      assert.equal((await texts(s, ".redaction-changes-head span"))[0], "Zmiany (2 z 3 wybranych)");
      await t.shot(s, "edited");

      // Applied: the chosen changes only; the mention, bold and anchor stay.
      await clickText(s, ".redaction-dialog button", "Zastosuj wybrane zmiany");
      await answerBox(s, "Zastosować zmiany?", true);
      await s.waitFor("the dialog closed", async () => !(await dialogOpen(s)));
      await s.waitFor("the changed text", async () => (await editorText(s)) === `Wówczas Mira z Doliny weszła bardzo cicho do karczmy.|${SECOND}`);
      assert.deepEqual(await texts(s, ".manuscript strong"), ["bardzo"]);
      assert.deepEqual(await texts(s, `.manuscript [data-comment-id="${COMMENT}"]`), ["karczmy"]);
      const revisions = await query(s, "SELECT doc FROM scene_revision WHERE scene_id = ? AND reason = 'przed-redakcja-ai'", [sceneId]);
      assert.equal(revisions.length, 1);
      assert.ok(revisions[0].doc.includes("weszla") && !revisions[0].doc.includes("Wówczas"));
      await saved(s);

      // One Ctrl+Z: the text as it was.
      await s.run(`document.querySelector(".manuscript .ProseMirror").focus(); return true;`);
      await keys(s, [CTRL, "z"]);
      await s.waitFor("the redaction undone", async () => (await editorText(s)) === `Wtedy Mira z Doliny weszla bardzo cicho do karczmy.|${SECOND}`);
      assert.deepEqual(await texts(s, ".manuscript strong"), ["bardzo"]);
      await saved(s);

      // A new paragraph break: the fragment is replaced whole.
      await propose(s, standin, SECOND, "Karczmarz milczał długo.\n\nPatrzył w okno.");
      await clickText(s, ".redaction-dialog button", "Zastosuj całą propozycję");
      await answerBox(s, "Zastosować zmiany?", true);
      await s.waitFor("two paragraphs", async () => (await editorText(s)).endsWith("|Karczmarz milczał długo.|Patrzył w okno."));
      await saved(s);

      // A cut answer is shown, costs, and cannot be applied.
      await propose(s, standin, "Patrzył w okno.", "Patrzył", { stopReason: "max_tokens" });
      assert.equal(await dialogError(s), CUT);
      assert.deepEqual(await buttonState(s, "Zastosuj wybrane zmiany"), { disabled: true, title: CUT });
      assert.deepEqual(await buttonState(s, "Zastosuj całą propozycję"), { disabled: true, title: CUT });
      assert.match((await texts(s, ".redaction-cost"))[0], /^· koszt: \$/);
      await t.shot(s, "cut");
      await closeDialog(s);

      // The scene's editor gone (the chapter's view, the scene far below): its message, the dialog stays.
      await propose(s, standin, "Patrzył w okno.", "Patrzył przez okno.");
      await s.run(`[...document.querySelectorAll(".tree-row .tree-title")].find((e) => e.textContent === "K").click(); return true;`);
      await s.waitFor("the chapter's view", async () => (await editorText(s)).startsWith("Akapit 1:"));
      await clickText(s, ".redaction-dialog button", "Zastosuj całą propozycję");
      await s.waitFor("the message", async () => (await dialogError(s)) === NOT_OPEN);
      assert.ok(await dialogOpen(s));
      await t.shot(s, "closed-scene");
      await closeDialog(s);
      assert.ok(!(await editorText(s)).includes("przez okno"));
    });
  },
};
