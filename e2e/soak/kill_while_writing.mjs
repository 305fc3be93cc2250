// Kills the app (SIGKILL) again and again while the author types and the
// editor saves, and checks after every kill that the project file is whole,
// that the scene holds a text the editor had shown, and that nothing the top
// bar had called "zapisano" is lost.
//
//   node e2e/soak/kill_while_writing.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { appPid, automationEnv, freshFolders } from "../app_driver.mjs";
import { markTourDone, startSoakApp, onlyProjectFile, sqliteText } from "./soak_app.mjs";
import { createNovel } from "../page.mjs";
import { editorReady, openFirstNovel, typeKeys } from "../writing_helpers.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 50);
if (!binary) throw new Error("usage: kill_while_writing.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-");
const { root } = folders;
const env = automationEnv(folders);

const start = () => startSoakApp(env, binary);

const projectFile = () => onlyProjectFile(root);

const sqlite = sqliteText;

// The words typed in every cycle, one after another: every text the scene
// may hold is a prefix of this, and the text grows by whole keystrokes.
const WORDS = "Ala ma kota a kot ma Alę i razem idą nad rzekę gdzie łąka pachnie".split(" ");
let typed = "";
let lastSaved = "";
const rng = (() => {
  let x = 20260315;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

let kills = 0;
try {
  for (let cycle = 0; cycle < cycles; cycle++) {
    const { driver, session: s } = await start();
    await markTourDone(s);
    if (cycle === 0) await createNovel(s, "Odporność");
    else await openFirstNovel(s);
    await editorReady(s);
    // The editor shows what the file holds, and the caret goes to its end.
    const shown = await s.waitFor("the text", () => s.run(`const d = document.querySelector(".manuscript .doc"); return d ? { text: d.textContent } : null;`));
    assert.ok(typed.startsWith(shown.text), `cycle ${cycle}: the editor shows a text never typed: ${JSON.stringify(shown.text)}`);
    assert.ok(shown.text.length >= lastSaved.length, `cycle ${cycle}: a saved text was lost (${shown.text.length} < ${lastSaved.length})`);
    typed = shown.text;
    await s.run(`const d = document.querySelector(".manuscript .doc"); const r = document.createRange(); r.selectNodeContents(d); r.collapse(false); const sel = getSelection(); sel.removeAllRanges(); sel.addRange(r); return true;`);

    // Type a few words; some cycles wait for "zapisano" first, others are killed in the middle.
    const words = 2 + Math.floor(rng() * 6);
    for (let w = 0; w < words; w++) {
      const word = (typed === "" ? "" : " ") + WORDS[(typed.length + w) % WORDS.length];
      await typeKeys(s, word);
      typed += word;
    }
    if (rng() < 0.5) {
      await s.waitFor("“zapisano”", async () => (await s.run(`return document.querySelector(".save-status")?.textContent ?? "";`)) === "zapisano");
      lastSaved = typed;
    } else {
      await sleep(Math.floor(rng() * 900));
    }
    process.kill(appPid(driver), "SIGKILL");
    kills++;
    await s.end().catch(() => undefined);
    driver.kill();

    const file = projectFile();
    assert.equal(sqlite(file, "PRAGMA integrity_check"), "ok", `cycle ${cycle}: the file is damaged`);
    const plain = sqlite(file, "SELECT plain FROM scene_text");
    assert.ok(typed.startsWith(plain), `cycle ${cycle}: the file holds a text never typed: ${JSON.stringify(plain)}`);
    assert.ok(plain.length >= lastSaved.length, `cycle ${cycle}: a saved text was lost`);
    // Whatever reached the file counts as saved from here on.
    lastSaved = plain;
    typed = plain;
    console.log(`cycle ${cycle + 1}/${cycles}: ${plain.length} characters in the file`);
  }
  console.log(`soak: ${kills} kills, the file passed every check`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
