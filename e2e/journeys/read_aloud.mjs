// Reading aloud in the real app through a real speech-dispatcher: a private
// daemon whose one output module writes down each utterance (language,
// voice, rate, text) and holds it until the journey lets it end, so every
// paragraph can be seen selected while it is spoken.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { clickText, createNovel, hostCall, setWindowSize } from "../page.mjs";
import { clickRow, reopenNovel } from "../writing_helpers.mjs";

const here = dirname(fileURLToPath(import.meta.url));

/** A speech-dispatcher configuration of the journey's own; the environment the app needs for it. */
function privateSpeech(t) {
  const dir = join(t.folders.root, "mowa");
  const run = join(dir, "run");
  const config = join(t.folders.env.XDG_CONFIG_HOME, "speech-dispatcher");
  mkdirSync(join(config, "modules"), { recursive: true });
  mkdirSync(join(dir, "log"), { recursive: true });
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const fill = (name) => readFileSync(join(here, "..", "speechd", name), "utf8").replaceAll("@DIR@", dir);
  writeFileSync(join(config, "speechd.conf"), fill("speechd.conf"));
  writeFileSync(join(config, "modules", "zapis.conf"), fill("zapis.conf"));
  writeFileSync(join(dir, "speak.sh"), fill("speak.sh"));
  // No sound card here: the audio library plays into nothing.
  writeFileSync(join(t.folders.env.HOME, ".libao"), "default_driver=null\n");
  const spoken = () => {
    const file = join(dir, "spoken.txt");
    return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter((l) => l !== "") : [];
  };
  return {
    env: {
      XDG_RUNTIME_DIR: run,
      SPEECHD_ADDRESS: `unix_socket:${join(run, "speech-dispatcher", "speechd.sock")}`,
      SPEECHD_CMD: "/usr/bin/speech-dispatcher",
    },
    spoken,
    /** Lets utterance number n (from 1) end. */
    release: (n) => writeFileSync(join(dir, `release.${n}`), ""),
    /** Ends the daemon the app started (it would end by itself a few seconds after the app). */
    stopDaemon() {
      const pidFile = join(run, "speech-dispatcher", "pid", "speech-dispatcher.pid");
      if (!existsSync(pidFile)) return;
      try {
        execFileSync("kill", [readFileSync(pidFile, "utf8").trim()]);
      } catch {
        // Already gone.
      }
    },
  };
}

const words = (n, seed) => Array.from({ length: n }, (_, i) => ["szary", "świt", "nad", "rzeką", "wolno", "gasł", "księżyc", "łódź"][(i + seed) % 8]).join(" ");
const para = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });

const FIRST = ["Zaczęło się w poniedziałek.", "Nikt jeszcze nie wiedział, co przyniesie wtorek."];
// Long enough that the third scene starts far below the window.
const SECOND = Array.from({ length: 8 }, (_, i) => `Akapit ${i + 1}: ${words(90, i)}.`);
const THIRD = ["Daleko w dole czekało zakończenie.", "I tak się skończyło."];

/** A chapter of three scenes with the texts above, written straight into the open project, then read again. */
async function chapterOfThree(s) {
  const first = await s.waitFor("the novel's first scene", async () =>
    (await hostCall(s, "db_query", { sql: "SELECT id, parent_id, sort_key FROM node WHERE kind = 'scene'", params: [] }))[0],
  );
  const now = Date.now();
  const ids = [first.id, "01JREADALOUD0000000000002", "01JREADALOUD0000000000003"];
  const statements = [];
  ids.slice(1).forEach((id, i) => {
    statements.push(
      {
        sql: "INSERT INTO node (id, parent_id, kind, title, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, ?, ?, ?)",
        params: [id, first.parent_id, `Scena ${i + 2}`, `${first.sort_key}${i + 1}`, now, now],
      },
      { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] },
    );
  });
  [FIRST, SECOND, THIRD].forEach((texts, i) => {
    const doc = JSON.stringify({ type: "doc", content: texts.map(para) });
    const plain = texts.join("\n\n");
    statements.push({
      sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [ids[i], doc, plain, plain.split(/\s+/).length, plain.length, now],
    });
  });
  await hostCall(s, "db_exec", { statements });
  await reopenNovel(s);
  await clickRow(s, "Rozdział 1");
  await s.waitFor("the chapter's three scenes", () => s.run(`return document.querySelectorAll(".manuscript .doc-editor").length === 3;`));
}

/** Selects from..to in the first scene's editor (a caret when equal), as a click would, with the focus. */
async function selectInFirstScene(s, from, to = from) {
  await s.waitFor("the first scene's editor", () =>
    s.run(`const ed = document.querySelector(".manuscript .ProseMirror");
      if (!ed?.editor) return false;
      ed.editor.chain().focus().setTextSelection({ from: ${from}, to: ${to} }).run();
      const { selection } = ed.editor.state;
      return selection.from === ${from} && selection.to === ${to};`),
  );
}

const selectedText = (s) => s.run(`return getSelection().toString();`);

export const journeys = {
  async "a chapter is read paragraph by paragraph into speech-dispatcher, each selected first, and stopping starts nothing more"(t) {
    const speech = privateSpeech(t);
    const s = await t.app(speech.env);
    try {
      await setWindowSize(s, 1400, 900);
      await createNovel(s, "Na głos");
      await chapterOfThree(s);
      // The third scene is still waiting far below: reading will build its editor.
      assert.equal(await s.run(`return document.querySelectorAll(".manuscript .doc-editor")[2].classList.contains("waiting");`), true);
      await selectInFirstScene(s, 1);
      // The daemon starts with the first question for voices; on a busy machine that takes a while.
      await s.waitFor("the Polish voice", () => s.run(`return document.querySelector(".read-aloud-button") !== null;`), 120000);
      // One voice only: no choice of voices, the rate is there.
      assert.equal(await s.run(`return document.querySelector('.read-aloud select[title="Głos"]');`), null);
      assert.equal(await s.run(`return document.querySelector('.read-aloud select[title="Tempo"]').selectedOptions[0].textContent;`), "normalnie");

      await clickText(s, ".read-aloud-button", "🔊 Czytaj na głos");
      const expected = [...FIRST, ...SECOND, ...THIRD];
      for (const [i, text] of expected.entries()) {
        await s.waitFor(`utterance ${i + 1}`, () => speech.spoken().length > i);
        const [language, voice, , said] = speech.spoken()[i].split("|");
        assert.deepEqual({ language, voice, said }, { language: "pl", voice: "polska", said: text }, `utterance ${i + 1}`);
        assert.equal(await selectedText(s), text, `selected while utterance ${i + 1} is spoken`);
        if (i === FIRST.length + 2) await t.shot(s, "reading");
        speech.release(i + 1);
      }
      await s.waitFor("the reading's end", () => s.run(`return document.querySelector(".read-aloud-button")?.textContent === "🔊 Czytaj na głos";`));
      assert.equal(speech.spoken().length, expected.length);

      // Stopped in the middle of the second scene: nothing more is spoken.
      await selectInFirstScene(s, 1);
      await clickText(s, ".read-aloud-button", "🔊 Czytaj na głos");
      const base = expected.length;
      for (let n = base + 1; n <= base + 3; n++) {
        await s.waitFor(`utterance ${n}`, () => speech.spoken().length >= n);
        speech.release(n);
      }
      await s.waitFor(`utterance ${base + 4}`, () => speech.spoken().length >= base + 4);
      await clickText(s, ".read-aloud-button", "⏹ Zatrzymaj");
      assert.equal(await s.run(`return document.querySelector(".read-aloud-button").textContent;`), "🔊 Czytaj na głos");
      // Even with every utterance allowed to end, the next thing spoken is what
      // is asked for next: one selected word.
      for (let n = base + 4; n <= base + 20; n++) speech.release(n);
      await selectInFirstScene(s, 1, 8);
      assert.equal(await selectedText(s), "Zaczęło");
      await clickText(s, ".read-aloud-button", "🔊 Czytaj na głos");
      await s.waitFor("the selected word spoken", () => speech.spoken().length > base + 4);
      assert.deepEqual(speech.spoken().slice(base).map((l) => l.split("|")[3]), [...FIRST, SECOND[0], SECOND[1], "Zaczęło"]);
      await s.waitFor("the reading of the selection ended", () => s.run(`return document.querySelector(".read-aloud-button")?.textContent === "🔊 Czytaj na głos";`));
      assert.equal(speech.spoken().length, base + 5);
    } finally {
      await t.stopApp(s);
      speech.stopDaemon();
    }
  },

  async "without a reachable speech-dispatcher the bar says there is no speech engine"(t) {
    const run = join(t.folders.root, "run");
    mkdirSync(run, { recursive: true, mode: 0o700 });
    const s = await t.app({
      XDG_RUNTIME_DIR: run,
      SPEECHD_ADDRESS: `unix_socket:${join(run, "brak.sock")}`,
      SPEECHD_CMD: join(t.folders.root, "brak-programu"),
    });
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Cisza");
    await s.waitFor("the hint", () => s.run(`return document.querySelector(".read-aloud-missing")?.textContent === "brak syntezatora mowy w systemie";`), 60000);
    assert.equal(
      await s.run(`return document.querySelector(".read-aloud-missing").title;`),
      "W Linuksie: zainstaluj pakiety speech-dispatcher i speech-dispatcher-espeak-ng",
    );
    assert.equal(await s.run(`return document.querySelector(".read-aloud-button");`), null);
    await t.shot(s, "no-engine");
  },
};
