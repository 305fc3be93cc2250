// The AI panel streaming an answer while the author types, measured in the
// real app's web view (WebKitWebDriver under Xvfb): the local stand-in
// service sends 50 pieces of text a second into the scene conversation of
// big, and meanwhile keystrokes go into the scene's editor, one a frame:
// - key to the edited text laid out (the editor's own work per key), and the
//   interval between frames, with and without the stream;
// - how often the streaming answer is redrawn: frames in which its text
//   changed, per second, while the author types.
//
//   node bench/ai_stream.mjs BINARY BIG.kalamo
// (bench/ai_stream.sh prepares the project, the display and the keyring).
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { answerCostBox, clearKey, rightTab, startStandin, storeKey, textAnswer, useStandin } from "../e2e/ai_helpers.mjs";
import { median, pct } from "./figures.mjs";
import { page } from "./page_script.mjs";

const [binary, big] = process.argv.slice(2);
if (!binary || !big) {
  console.error("usage: ai_stream.mjs BINARY BIG.kalamo");
  process.exit(2);
}

const row = (what, value, unit, target) =>
  `  ${what.padEnd(62)} ${value.toFixed(value < 10 ? 2 : 1).padStart(8)} ${unit}` + (target ? `  (target ${target.text}: ${target.met(value) ? "met" : "MISSED"})` : "");

const PIECES_PER_SECOND = 50;
const KEYS = 240;

// One keystroke a frame at the end of the scene, as bench/writing_view.mjs
// types; with `stream`, frames in which the streaming answer's text changed
// are counted too.
const TYPE = (stream) => `
  const editor = document.querySelector(".manuscript .ProseMirror");
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  await frame();
  const streaming = () => document.querySelector(".ai-msg-streaming")?.textContent ?? null;
  const startText = streaming();
  let shown = startText, redraws = 0;
  const handled = [], frames = [];
  const text = "Wieczorem nad rzeką zrobiło się cicho i chłodno, a mgła wolno podnosiła się z łąk. ";
  const t0 = performance.now();
  let before = t0;
  for (let i = 0; i < ${KEYS}; i++) {
    const k = performance.now();
    document.execCommand("insertText", false, text[i % text.length]);
    await Promise.resolve();
    editor.getBoundingClientRect();
    document.body.offsetHeight;
    handled.push(performance.now() - k);
    await frame();
    const now = performance.now();
    frames.push(now - before);
    before = now;
    const seen = streaming();
    if (seen !== shown) { redraws++; shown = seen; }
  }
  const endText = streaming();
  return { handled, frames, seconds: (performance.now() - t0) / 1000, redraws,
    grown: ${stream} && startText !== null && endText !== null ? endText.length - startText.length : null,
    streamedAtEnd: endText !== null };`;

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

const folders = freshFolders("kalamo-ai-bench-");
mkdirSync(join(folders.root, "data", "projekty"), { recursive: true });
const path = join(folders.root, "data", "projekty", "bench0.kalamo");
copyFileSync(big, path);
clearKey();
storeKey();
const standin = await startStandin();
const { driver, base } = await startDriver(automationEnv(folders));
const s = await Session.start(base, binary);
try {
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length > 0;`), 60000);
  await s.run(`localStorage.setItem("kalamo.prefs", ${JSON.stringify(JSON.stringify({ greetOnOpen: false, showLeft: true, showRight: true }))}); return true;`);
  await useStandin(s, standin);
  await s.run(`[...document.querySelectorAll(".project-item")].find((e) => e.textContent.includes("Big")).click(); return true;`);
  await s.waitFor("the main window", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 120000);
  await s.waitFor("a scene in the tree", () => s.run(`return document.querySelector(".tree-row.tree-scene") !== null;`), 60000);
  await s.run(`document.querySelector(".tree-row.tree-scene").click(); return true;`);
  await s.waitFor("the scene's editor", () => s.run(`return document.querySelectorAll(".manuscript .ProseMirror").length === 1;`), 60000);
  await rightTab(s, "✦ AI");
  await s.waitFor("the question field", () => s.run(`return document.querySelector("textarea.ai-question") !== null;`), 60000);
  const words = await s.run(`return document.querySelector(".manuscript .ProseMirror").textContent.split(/\\s+/).filter(Boolean).length;`);

  const quiet = await page(s, TYPE(false));

  // An answer long enough to outlast the typing, in pieces of PIECE
  // characters, with a paragraph break every 40 pieces as answers have.
  const seconds = Math.ceil(quiet.seconds * 2 + 10);
  const pieces = Array.from({ length: seconds * PIECES_PER_SECOND }, (_, i) => `słowo${String(i % 40).padStart(2, "0")}` + (i % 40 === 39 ? "\n\n" : " "));
  const PIECE = 8 + 1 / 40; // characters per piece on average
  standin.script(textAnswer(pieces.join(""), { deltas: pieces, pauseMs: 1000 / PIECES_PER_SECOND }));
  await s.run(`const q = document.querySelector("textarea.ai-question"); q.focus(); return true;`);
  await s.type("textarea.ai-question", "Co sądzisz o tej scenie?\uE007");
  await answerCostBox(s, true);
  await s.waitFor("the answer streaming", () => s.run(`return (document.querySelector(".ai-msg-streaming")?.textContent ?? "…").length > 40;`), 60000);
  const busy = await page(s, TYPE(true));
  if (!busy.streamedAtEnd) throw new Error("the answer ended before the typing did; make it longer");
  const arrived = busy.grown / PIECE / busy.seconds;

  console.log(`big: a scene of ${words} words, ${KEYS} keys typed one a frame at its end`);
  console.log(row("without a stream: key to the edited text laid out, median", median(quiet.handled), "ms"));
  console.log(row("without a stream: key to the edited text laid out, 99th pct.", pct(quiet.handled, 0.99), "ms"));
  console.log(row("without a stream: frame interval, median", median(quiet.frames), "ms"));
  console.log(row("without a stream: frame interval, 99th percentile", pct(quiet.frames, 0.99), "ms"));
  console.log(`while the panel streams (${arrived.toFixed(1)} pieces a second arrived during the typing):`);
  console.log(row("key to the edited text laid out, median", median(busy.handled), "ms", { text: "≤ 8 ms", met: (v) => v <= 8 }));
  console.log(row("key to the edited text laid out, 99th percentile", pct(busy.handled, 0.99), "ms", { text: "≤ 16 ms", met: (v) => v <= 16 }));
  console.log(row("frame interval, median", median(busy.frames), "ms"));
  console.log(row("frame interval, 99th percentile", pct(busy.frames, 0.99), "ms"));
  console.log(`  ${busy.frames.filter((f) => f > 16.7 * 1.5).length} of ${busy.frames.length} frames late by half a frame or more`);
  console.log(row("the streaming answer redrawn", busy.redraws / busy.seconds, "per second", { text: "≥ 20 a second", met: (v) => v >= 20 }));
} finally {
  await s.end();
  driver.kill();
  await standin.close();
  clearKey();
  rmSync(folders.root, { recursive: true, force: true });
}
