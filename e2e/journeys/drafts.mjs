// Drafts in the real app, with the local stand-in service as the AI: a scene
// without a plan is refused before anything is sent; a first draft of 750
// words asks for the right length, is listed and opened; "Kopiuj" fills the
// clipboard; "Wstaw do tekstu…" keeps the text as a revision first, puts the
// paragraphs (dialogue lines as line breaks) at the cursor, and one Ctrl+Z
// takes them out; a draft stopped while it streams stores nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { answerBox, answerCostBox, rightTab, stall, textAnswer, withAiNovel } from "../ai_helpers.mjs";
import { clickText, has, query, texts } from "../page.mjs";
import { editorReady, editorText, keys, saved, selectedScene, typeKeys, CTRL } from "../writing_helpers.mjs";

const END = "\uE010";
const SCENE = "Ola weszła do kuchni.";
const PLAN = "Ola wraca do domu i zastaje obcego przy stole.";
const DRAFT = "Ola stanęła w progu.\n   \n— Kto tu jest?\n— Nikt.\n\nCzajnik zamilkł.";
const SZKIC = "Napisz pierwszy szkic tej sceny, zgodny z jej planem.";
const NO_PLAN = "Opisz najpierw w planie sceny, co ma się w niej wydarzyć (pole „Co się dzieje”) — szkic bez planu byłby zgadywaniem.";
const USAGE = { input_tokens: 4000, output_tokens: 1200 };

const errorText = (s) => s.run(`return document.querySelector(".ai-drafts .ai-error-text")?.textContent ?? null;`);
const listLabel = (s) => s.run(`return document.querySelector(".draft-list-label")?.textContent ?? null;`);
const dialogTitle = (s) => s.run(`return document.querySelector(".draft-dialog .dialog-head h2")?.textContent ?? null;`);

function clipboard() {
  return execFileSync("xclip", ["-o", "-selection", "clipboard"]).toString();
}

/** Types the scene's plan in the inspector and waits until it is stored. */
async function writePlan(s, sceneId, plan) {
  await rightTab(s, "Scena");
  const field = 'textarea[placeholder="Planowane wydarzenia sceny"]';
  await s.waitFor("the plan field", () => has(s, field));
  await s.run(`document.querySelector(${JSON.stringify(field)}).focus(); return true;`);
  await s.type(field, plan);
  await s.run(`document.querySelector(${JSON.stringify(field)}).blur(); return true;`);
  await s.waitFor("the plan stored", async () => (await query(s, "SELECT summary FROM node WHERE id = ?", [sceneId]))[0]?.summary === plan);
}

async function provocateur(s) {
  await rightTab(s, "✦ AI");
  await clickText(s, ".ai-role", "Prowokator");
  await s.waitFor("the drafts section", () => has(s, ".ai-drafts"));
}

export const journeys = {
  async "a first draft: refused without a plan, then written, listed, copied, inserted at the cursor and undone; a stopped draft stores nothing"(t) {
    await withAiNovel(t, "Szkice", async (s, standin) => {
      await editorReady(s);
      const sceneId = await selectedScene(s);

      // No plan and no text: the refusal, and nothing sent.
      await provocateur(s);
      assert.equal(await listLabel(s), "Szkice tej sceny (0)");
      assert.deepEqual(await texts(s, ".ai-drafts .ai-hint"), [
        "Materiał do krytyki i przepisania — trafia do szkiców, nie do tekstu. AI opiera się na planie sceny, postaciach i końcówce poprzedniej sceny.",
        "Nic tu jeszcze nie ma.",
      ]);
      await clickText(s, ".ai-drafts button", "Pierwszy szkic");
      await s.waitFor("the refusal", async () => (await errorText(s)) === NO_PLAN);
      assert.equal(standin.posts.length, 0);

      // A text and a plan; the caret at the end of the text.
      await editorReady(s);
      await typeKeys(s, SCENE);
      await saved(s);
      await writePlan(s, sceneId, PLAN);
      await editorReady(s);
      await keys(s, [CTRL, END]);

      // 750 words: max_tokens 2731; the answer streams, then opens in the dialog.
      await provocateur(s);
      assert.equal(await s.run(`return document.querySelector(".ai-draft-length select").value;`), "750");
      standin.script(textAnswer(DRAFT, { usage: USAGE, deltas: 4, pauseMs: 150 }));
      await clickText(s, ".ai-drafts button", "Pierwszy szkic");
      await answerCostBox(s, true);
      await s.waitFor("the draft dialog", async () => (await dialogTitle(s)) === "Szkic: Pierwszy szkic");
      const body = standin.posts[0].body;
      assert.equal(body.max_tokens, 2731);
      assert.match(body.system, /\nTwoja rola: prowokator\./);
      assert.match(body.system, /\nDługość: około 750 słów\.\n/);
      assert.equal(body.messages.length, 1);
      assert.ok(body.messages[0].content.endsWith(`\n\n${SZKIC}`));
      assert.match(body.messages[0].content, new RegExp(PLAN));
      assert.deepEqual(await texts(s, ".draft-dialog .draft-text p"), ["Ola stanęła w progu.", "— Kto tu jest?\n— Nikt.", "Czajnik zamilkł."]);
      assert.deepEqual(await query(s, "SELECT kind, instruction, text, kept FROM ai_draft"), [{ kind: "szkic", instruction: "", text: DRAFT, kept: 0 }]);
      await t.shot(s, "dialog");

      // "Kopiuj": the draft on the clipboard.
      // A real click: the web view copies only on the author's own gesture.
      await s.click(".draft-dialog .draft-copy");
      await s.waitFor("“Skopiowano ✓”", () => s.run(`return [...document.querySelectorAll(".draft-dialog button")].some((b) => b.textContent === "Skopiowano ✓");`));
      assert.equal(clipboard(), DRAFT);

      // "☆ Zachowaj" marks it; closed, the list shows it.
      await clickText(s, ".draft-dialog button", "☆ Zachowaj");
      await s.waitFor("“★ Zachowany”", () => s.run(`return [...document.querySelectorAll(".draft-dialog button")].some((b) => b.textContent === "★ Zachowany");`));
      await s.click(".draft-dialog .dialog-close");
      await s.waitFor("the dialog closed", async () => !(await has(s, ".draft-dialog")));
      await s.waitFor("the list", async () => (await listLabel(s)) === "Szkice tej sceny (1)");
      const [row] = await texts(s, ".draft-row-head");
      assert.match(row, /^★ Pierwszy szkic 10 słów · \d{2}\.\d{2}\.\d{4}, \d{2}:\d{2}$/);
      await t.shot(s, "list");

      // Inserted at the cursor after the question, the text kept first.
      await s.click(".draft-row");
      await s.waitFor("the draft dialog", async () => (await dialogTitle(s)) === "Szkic: Pierwszy szkic");
      await clickText(s, ".draft-dialog button", "Wstaw do tekstu…");
      await answerBox(s, "Wstawić tekst AI?", true);
      await s.waitFor("the dialog closed", async () => !(await has(s, ".draft-dialog")));
      await s.waitFor("the paragraphs in the text", async () => (await editorText(s)) === `${SCENE}|Ola stanęła w progu.|— Kto tu jest?— Nikt.|Czajnik zamilkł.`);
      assert.equal(await s.run(`return document.querySelectorAll(".manuscript .doc > p:nth-child(3) br").length;`), 1);
      const revisions = await query(s, "SELECT doc FROM scene_revision WHERE scene_id = ? AND reason = 'przed-wstawieniem-ai'", [sceneId]);
      assert.equal(revisions.length, 1);
      assert.ok(revisions[0].doc.includes(SCENE) && !revisions[0].doc.includes("Czajnik"));
      await saved(s);
      const [stored] = await query(s, "SELECT doc, plain FROM scene_text WHERE scene_id = ?", [sceneId]);
      assert.ok(stored.doc.includes('{"type":"hardBreak"}'));
      assert.ok(!stored.doc.includes("\\n"));

      // One Ctrl+Z takes the whole insertion back.
      await s.run(`document.querySelector(".manuscript .doc").focus(); return true;`);
      await keys(s, [CTRL, "z"]);
      await s.waitFor("the insertion undone", async () => (await editorText(s)) === SCENE);
      await saved(s);

      // "Przerwij" while the answer streams: nothing stored, the cost counted.
      standin.script(stall(textAnswer("Obcy podniósł głowę. Ola cofnęła się o krok.", { usage: USAGE, deltas: 3 }), 5));
      await clickText(s, ".ai-drafts button", "Zaskocz mnie");
      await answerCostBox(s, true);
      await s.waitFor("the answer streaming", () => s.run(`return document.querySelector(".draft-preview")?.textContent.startsWith("Obcy") ?? false;`));
      assert.equal(await s.run(`return [...document.querySelectorAll(".ai-drafts button")].filter((b) => b.textContent === "Zaskocz mnie" && b.disabled).length;`), 1);
      await t.shot(s, "writing");
      await clickText(s, ".ai-drafts button", "Przerwij");
      await s.waitFor("the preview gone", async () => !(await has(s, ".draft-preview")));
      assert.equal(await errorText(s), null);
      assert.equal(await listLabel(s), "Szkice tej sceny (1)");
      assert.equal((await query(s, "SELECT count(*) AS n FROM ai_draft"))[0].n, 1);
      await s.waitFor("the stopped call's cost recorded", async () => (await query(s, "SELECT count(*) AS n FROM ai_usage WHERE task = 'szkic'"))[0].n === 2);

      // The co-author's side of the same section lists the same drafts.
      await clickText(s, ".ai-role", "Współautor");
      await s.waitFor("the request field", () => has(s, 'textarea[aria-label="Prośba do współautora"]'));
      await clickText(s, ".ai-drafts button", "Dialog");
      assert.equal(await s.run(`return document.querySelector('textarea[aria-label="Prośba do współautora"]').value;`), "Napisz dialog: ");
      assert.equal(await listLabel(s), "Szkice tej sceny (1)");
      await t.shot(s, "coauthor");
    });
  },
};
