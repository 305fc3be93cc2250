// Kills the app (SIGKILL) again and again while an AI answer from the local
// stand-in service is streaming in or being stored: a scene conversation's
// question and answer, or a batch of comments with their anchors. After every
// kill the project file must be whole, every stored conversation must be
// made of whole pairs (a question and its answer, both or neither), comments
// come in whole batches, and no anchor in the scene points at a comment
// without a row.
//
//   node e2e/soak/kill_while_answering.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus and an unlocked keyring (scripts/soak.sh).
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { markTourDone, startSoakApp, onlyProjectFile, sqliteRows } from "./soak_app.mjs";
import { clickText, createNovel, has } from "../page.mjs";
import { editorReady, openFirstNovel, saved, typeKeys } from "../writing_helpers.mjs";
import { answerCostBox, clearKey, jsonAnswer, rightTab, startStandin, storeKey, textAnswer, useStandin } from "../ai_helpers.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_answering.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-ai-");
const { root } = folders;
const env = automationEnv(folders);

const SCENE = "Ola weszła do kuchni. Za oknem padał deszcz. Kot spał na parapecie, a czajnik gwizdał.";
const COMMENTS = [
  { quote: "Za oknem padał deszcz.", category: "styl", comment: "Obraz zbyt ogólny.", suggestion: "Deszcz bębnił o parapet." },
  { quote: "Kot spał na parapecie", category: "logika", comment: "Kot śpi przy gwiżdżącym czajniku?", suggestion: "" },
  { quote: "Tego zdania nie ma w scenie", category: "spojnosc", comment: "Nie do przypięcia.", suggestion: "" },
];

const start = () => startSoakApp(env, binary);

const projectFile = () => onlyProjectFile(root);

const rows = sqliteRows;

/** The ids of every comment anchor in a stored scene document. */
function anchorIds(doc) {
  const ids = new Set();
  const walk = (node) => {
    for (const mark of node.marks ?? []) if (mark.type === "aiComment") ids.add(mark.attrs.id);
    for (const child of node.content ?? []) walk(child);
  };
  walk(JSON.parse(doc));
  return ids;
}

const rng = (() => {
  let x = 20261215;
  return () => (x = (x * 1103515245 + 12345) % 2147483648) / 2147483648;
})();

// Question → the answer the stand-in streamed for it.
const answers = new Map();
let kills = 0;
const standin = await startStandin();
clearKey();
storeKey();
try {
  for (let cycle = 0; cycle < cycles; cycle++) {
    const { driver, session: s } = await start();
    if (cycle === 0) {
      await useStandin(s, standin);
      await createNovel(s, "Odporność AI");
      await editorReady(s);
      await typeKeys(s, SCENE);
      await saved(s);
    } else {
      await markTourDone(s);
      await openFirstNovel(s);
    }
    await rightTab(s, "✦ AI");
    await s.waitFor("the panel's scene", () => has(s, ".ai-scene"));

    const sent = standin.posts.length;
    const chat = rng() < 0.6;
    if (chat) {
      const question = `Pytanie ${cycle + 1}: czy ta scena jest za krótka?`;
      const answer = `Odpowiedź ${cycle + 1}: ` + "scena jest zwięzła, ale czajnik zasługuje na zdanie więcej. ".repeat(8);
      answers.set(question, answer);
      standin.script(textAnswer(answer, { deltas: 60, pauseMs: 5 }));
      await s.waitFor("the question box", () => has(s, "textarea.ai-question"));
      await s.click("textarea.ai-question");
      await s.type("textarea.ai-question", question + "\uE007");
    } else {
      standin.script(jsonAnswer({ comments: COMMENTS }, { deltas: 30, pauseMs: 5 }));
      await clickText(s, ".ai-actions button", "Skomentuj scenę");
    }
    await answerCostBox(s, true);
    // The request has left; the answer takes about half a second to stream,
    // and the kill comes while it streams, while it is stored, or just after.
    await s.waitFor("the request at the service", () => standin.posts.length > sent);
    await sleep(Math.floor(rng() * 700));
    process.kill(appPid(driver), "SIGKILL");
    kills++;
    await s.end().catch(() => undefined);
    driver.kill();

    const file = projectFile();
    assert.equal(rows(file, "SELECT integrity_check AS r FROM pragma_integrity_check")[0].r, "ok", `cycle ${cycle}: the file is damaged`);

    const messages = rows(file, "SELECT thread_id, role, content FROM ai_message ORDER BY thread_id, at");
    for (let i = 0; i < messages.length; i += 2) {
      const [question, answer] = [messages[i], messages[i + 1]];
      assert.ok(answer, `cycle ${cycle}: a question stored without its answer: ${question.content}`);
      assert.equal(question.role, "user", `cycle ${cycle}: the conversation does not start a pair with a question`);
      assert.equal(answer.role, "assistant", `cycle ${cycle}: a question followed by another question`);
      assert.equal(answer.thread_id, question.thread_id);
      assert.equal(answer.content, answers.get(question.content), `cycle ${cycle}: the stored answer is not the whole answer`);
    }

    const comments = rows(file, "SELECT id FROM ai_comment");
    assert.equal(comments.length % COMMENTS.length, 0, `cycle ${cycle}: ${comments.length} comments, not whole batches`);
    const known = new Set(comments.map((c) => c.id));
    for (const { doc } of rows(file, "SELECT doc FROM scene_text")) {
      for (const id of anchorIds(doc)) assert.ok(known.has(id), `cycle ${cycle}: an anchor points at a comment without a row`);
    }
    const [{ plain }] = rows(file, "SELECT plain FROM scene_text");
    assert.equal(plain, SCENE, `cycle ${cycle}: the scene's text changed`);
    const usage = rows(file, "SELECT count(*) AS n FROM ai_usage")[0].n;
    assert.ok(usage <= standin.posts.length, `cycle ${cycle}: more usage records than requests`);
    console.log(
      `cycle ${cycle + 1}/${cycles} (${chat ? "conversation" : "comments"}): ${messages.length / 2} pairs, ${comments.length} comments, ${usage} usage records`,
    );
  }
  console.log(`soak: ${kills} kills while answering, the file passed every check`);
} finally {
  await standin.close();
  clearKey();
  rmSync(root, { recursive: true, force: true });
}

