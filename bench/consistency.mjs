// The full audit of big in the real app's web view (WebKitWebDriver under
// Xvfb), against the local stand-in service answering every request at once:
// - all its calls (stale summaries in batches, then every scene with text),
//   with the progress after each, while keystrokes go into an open scene one
//   a frame: from the key to the edited text laid out (the writing
//   benchmark's measure), and the interval between frames;
// - the time from the click on "Uruchom audyt…" to the question (summary
//   status and estimate in the app) and from the yes to the result line;
// - "Przerwij" mid-audit, while a check's answer is held open: the time from
//   the click to the request's connection closed and to the tile without
//   "Przerwij", and no request after the click (otherwise the run fails).
//
//   node bench/consistency.mjs BINARY BIG.kalamo
// (bench/consistency.sh prepares the project, the display and the keyring).
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Session } from "../e2e/webdriver.mjs";
import { appPid, automationEnv, freshFolders, startDriver } from "../e2e/app_driver.mjs";
import { webProcesses } from "./app_processes.mjs";
import { answerBox, clearKey, jsonAnswer, startStandin, storeKey, useStandin } from "../e2e/ai_helpers.mjs";
import { clickText, q } from "../e2e/page.mjs";
import { median, pct } from "./figures.mjs";
import { page } from "./page_script.mjs";

const [binary, big] = process.argv.slice(2);
if (!binary || !big) {
  console.error("usage: consistency.mjs BINARY BIG.kalamo");
  process.exit(2);
}

const row = (what, value, unit, target) =>
  `  ${what.padEnd(62)} ${value.toFixed(value < 10 ? 2 : 1).padStart(9)} ${unit}` + (target ? `  (target ${target.text}: ${target.met(value) ? "met" : "MISSED"})` : "");

const KEYS = 400;
const AUDIT_TITLE = "Pełny audyt powieści";
// Small usage per answer keeps the month's spending far from any limit.
const USAGE = { input_tokens: 1000, output_tokens: 100 };

// ---- the stand-in's answers ----

const textOf = (content) => (typeof content === "string" ? content : content.map((b) => b.text ?? "").join("\n"));
const userText = (body) => body.messages.map((m) => textOf(m.content)).join("\n");
const schemaKeys = (body) => Object.keys(body.output_config?.format?.schema?.properties ?? {});

/** What kind of analysis a request is, by its answer schema. */
const kindOf = (body) => (schemaKeys(body).includes("summaries") ? "summaries" : schemaKeys(body).includes("issues") ? "issues" : "other");

/** A summary for every scene number of the batch. */
function summariesFor(body) {
  const numbers = [...userText(body).matchAll(/^Scena (\d+):$/gm)].map((m) => Number(m[1]));
  return jsonAnswer({ summaries: numbers.map((n) => ({ n, summary: `Scena ${n}: ktoś przychodzi, coś się zmienia, ktoś odchodzi.` })) }, { usage: USAGE });
}

/** Every tenth check finds one problem, quoting the scene's first words. */
function issuesFor(body, index) {
  const content = body.messages[0].content;
  const text = typeof content === "string" ? content : (content.at(-1)?.text ?? "");
  const words = (text.split("Tekst sceny:").at(-1) ?? "").replace(/[<>]/g, " ").split(/\s+/).filter(Boolean).slice(0, 5);
  const issues =
    index % 10 === 0 && words.length > 0
      ? [{ quote: words.join(" "), category: "chronologia", problem: "Za wcześnie.", reasoning: "Kanon mówi inaczej.", confidence: "srednia", scenes: [1] }]
      : [];
  return jsonAnswer({ issues }, { usage: USAGE });
}

function instant(post, index) {
  const kind = kindOf(post.body);
  if (kind === "summaries") return summariesFor(post.body);
  if (kind === "issues") return issuesFor(post.body, index);
  return null;
}

// ---- the app ----

/** Processor time the app's web processes have used, in milliseconds (clock ticks of 10 ms). */
function webCpuMs(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks * 10;
}

async function viewTab(s, label) {
  await s.waitFor("the main window to settle", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 120000);
  await clickText(s, ".view-tab", label);
  await s.waitFor(`the view “${label}”`, () => s.run(`return document.querySelector(".view-tab.current")?.textContent.trim() === ${q(label)};`));
}

async function showCheckTab(s) {
  await viewTab(s, "Spójność");
  await clickText(s, ".cons-view [role=tab]", "Sprawdzanie spójności");
}

async function checkTab(s) {
  await showCheckTab(s);
  await s.waitFor("the audit button", () =>
    s.run(`return [...document.querySelectorAll(".cons-view button")].some((b) => b.textContent.trim() === "Uruchom audyt…" && !b.disabled);`), 60000);
}

const lineText = (s) => s.run(`return document.querySelector(".cons-view .cons-line")?.innerText.trim() ?? null;`);

/** Starts an audit and says yes to its question; the times to the question and to the yes. */
async function startAudit(s) {
  await checkTab(s);
  const clicked = Date.now();
  await s.run(`[...document.querySelectorAll(".cons-view button")].find((b) => b.textContent.trim() === "Uruchom audyt…").click(); return true;`);
  await answerBox(s, AUDIT_TITLE, true);
  return { clicked, yes: Date.now() };
}

// One keystroke a frame at the end of the open scene, as bench/writing_view.mjs types.
const TYPE = `
  const editor = document.querySelector(".manuscript .ProseMirror");
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  await frame();
  const handled = [], frames = [];
  const text = "Wieczorem nad rzeką zrobiło się cicho i chłodno, a mgła wolno podnosiła się z łąk. ";
  const started = Date.now();
  let before = performance.now();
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
  }
  return { handled, frames, started, ended: Date.now() };`;

// Frames for a while with nothing typed: what the audit alone leaves of them.
const IDLE = `
  const frames = [];
  let before = performance.now();
  const end = before + 3000;
  while (performance.now() < end) {
    await frame();
    const now = performance.now();
    frames.push(now - before);
    before = now;
  }
  return frames;`;

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);

const folders = freshFolders("kalamo-consistency-bench-");
mkdirSync(join(folders.root, "data", "projekty"), { recursive: true });
copyFileSync(big, join(folders.root, "data", "projekty", "bench0.kalamo"));
clearKey();
storeKey();
const standin = await startStandin();
standin.respond(instant);
const { driver, base } = await startDriver(automationEnv(folders));
const s = await Session.start(base, binary);
let failed = false;
try {
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  await s.waitFor("the project list", () => s.run(`return document.querySelectorAll(".project-item").length > 0;`), 60000);
  await s.run(`localStorage.setItem("kalamo.prefs", ${JSON.stringify(JSON.stringify({ greetOnOpen: false, showLeft: true, showRight: false }))}); return true;`);
  await useStandin(s, standin, { monthlyLimit: 1000000 });
  await s.run(`[...document.querySelectorAll(".project-item")].find((e) => e.textContent.includes("Big")).click(); return true;`);

  // ---- the same keys without an audit, then the whole audit typed over ----
  const openLastScene = async () => {
    await viewTab(s, "Tekst");
    await s.waitFor("a scene in the tree", () => s.run(`return document.querySelector(".tree-row.tree-scene") !== null;`), 60000);
    await s.run(`[...document.querySelectorAll(".tree-row.tree-scene")].at(-1).click(); return true;`);
    await s.waitFor("the scene's editor", () => s.run(`return document.querySelectorAll(".manuscript .ProseMirror").length === 1;`), 60000);
  };
  await openLastScene();
  const quiet = await page(s, TYPE);
  const quietIdle = await page(s, IDLE);
  // What each call asks of the host besides its rows: the key from the keyring, on the host's main loop.
  const bridge = await page(
    s,
    `const ask = (cmd, args) => window.webkit.messageHandlers.kalamo.postMessage(JSON.stringify({ cmd, args }));
    const time = async (cmd, args) => { const out = []; for (let i = 0; i < 30; i++) { const t = performance.now(); await ask(cmd, args); out.push(performance.now() - t); } return out; };
    return { secret: await time("secret_get", { name: "anthropic-api-key" }), query: await time("db_query", { sql: "SELECT 1", params: [] }) };`,
  );
  const web = webProcesses(appPid(driver));

  const { clicked, yes } = await startAudit(s);
  const cpuAtYes = webCpuMs(web);
  await openLastScene();
  const typing = await page(s, TYPE);
  const callsWhileTyping = standin.posts.filter((p) => p.at >= typing.started && p.at <= typing.ended).length;
  const idleFrom = Date.now();
  const cpuIdleFrom = webCpuMs(web);
  const busyIdle = await page(s, IDLE);
  const callsWhileIdle = standin.posts.filter((p) => p.at >= idleFrom).length;
  const cpuIdle = (webCpuMs(web) - cpuIdleFrom) / Math.max(1, callsWhileIdle);
  const cpuAfterTyping = webCpuMs(web);
  const callsAfterTyping = standin.posts.length;

  await showCheckTab(s);
  // Every progress text the tile shows from now on, to see one after each call.
  const watchedFrom = standin.posts.length;
  await s.run(`window.__progress = [];
    new MutationObserver(() => {
      const text = document.querySelector(".audit-progress-text")?.textContent;
      if (text && text !== window.__progress.at(-1)) window.__progress.push(text);
    }).observe(document.querySelector(".cons-view"), { subtree: true, childList: true, characterData: true });
    return true;`);
  let ended = 0;
  const result = await s.waitFor("the audit's result", async () => {
    const text = await lineText(s);
    if (text?.startsWith("Audyt zakończony")) {
      ended = Date.now();
      return text;
    }
    if (text && !text.startsWith("Audyt w toku")) throw new Error(`the audit stopped: ${text}`);
    return null;
  }, 900000);
  const progress = await s.run(`return window.__progress;`);
  const watchedCalls = standin.posts.length - watchedFrom;
  const done = progress.map((t) => /^Sceny: (\d+)\//.exec(t)?.[1]).filter(Boolean).map(Number);
  const largestStep = done.slice(1).reduce((max, d, i) => Math.max(max, d - done[i]), 0);
  const cpuUsed = webCpuMs(web) - cpuAtYes;
  const cpuUntyped = (webCpuMs(web) - cpuAfterTyping) / Math.max(1, standin.posts.length - callsAfterTyping);
  const first = standin.posts[0]?.at ?? yes;
  const batches = standin.posts.filter((p) => kindOf(p.body) === "summaries").length;
  const checks = standin.posts.filter((p) => kindOf(p.body) === "issues").length;

  console.log(`big: the full audit, every answer at once: ${batches} summary batches and ${checks} scene checks`);
  console.log(`  result: ${result}`);
  console.log(`  progress while the tile was shown: ${progress.length} texts for ${watchedCalls} calls, the scenes done rising by at most ${largestStep} at a time`);
  console.log(row("click to the question (summary status, overview, estimate)", yes - clicked, "ms"));
  console.log(row("total: the yes to the result line", ended - yes, "ms"));
  console.log(row("  first request to the result line", ended - first, "ms"));
  console.log(row("  per call, on average", (ended - first) / Math.max(1, batches + checks), "ms"));
  console.log(row("  the web processes' processor time per call", cpuUsed / Math.max(1, batches + checks), "ms"));
  console.log(row("  the same, calls with the text shown and nothing typed", cpuIdle, "ms"));
  console.log(row("  the same, calls with the audit's tile shown", cpuUntyped, "ms"));
  console.log(row("host round trip: reading the key from the keyring, median", median(bridge.secret), "ms"));
  console.log(row("host round trip: SELECT 1, median", median(bridge.query), "ms"));
  console.log(`keystrokes into the last scene without an audit: ${KEYS} keys`);
  console.log(row("key to the edited text laid out, median", median(quiet.handled), "ms"));
  console.log(row("key to the edited text laid out, 99th percentile", pct(quiet.handled, 0.99), "ms"));
  console.log(row("frame interval, median", median(quiet.frames), "ms"));
  console.log(row("frame interval, 99th percentile", pct(quiet.frames, 0.99), "ms"));
  console.log(`keystrokes into the last scene during the audit: ${KEYS} keys, ${callsWhileTyping} calls made meanwhile`);
  console.log(row("key to the edited text laid out, median", median(typing.handled), "ms", { text: "≤ 8 ms", met: (v) => v <= 8 }));
  console.log(row("key to the edited text laid out, 99th percentile", pct(typing.handled, 0.99), "ms", { text: "≤ 16 ms", met: (v) => v <= 16 }));
  console.log(row("frame interval, median", median(typing.frames), "ms"));
  console.log(row("frame interval, 99th percentile", pct(typing.frames, 0.99), "ms"));
  console.log(`  ${typing.frames.filter((f) => f > 16.7 * 1.5).length} of ${typing.frames.length} frames late by half a frame or more`);
  console.log(`frames with nothing typed, 3 s before the audit and 3 s during it (${callsWhileIdle} calls meanwhile)`);
  console.log(row("before: frame interval, median", median(quietIdle), "ms"));
  console.log(row("before: frame interval, 99th percentile", pct(quietIdle, 0.99), "ms"));
  console.log(row("during: frame interval, median", median(busyIdle), "ms"));
  console.log(row("during: frame interval, 99th percentile", pct(busyIdle, 0.99), "ms"));
  if (callsWhileTyping === 0) {
    console.log("  MISSED: no call was made while the keys were typed");
    failed = true;
  }

  // ---- "Przerwij" while a check's answer is held ----
  const HOLD_AT = 20;
  const before = standin.posts.length;
  standin.respond((post, index) => {
    const answer = instant(post, index);
    // The 20th check of this audit stops after its first events until released.
    return answer && index === before + HOLD_AT - 1 ? { ...answer, gateAfter: 3 } : answer;
  });
  await startAudit(s);
  await standin.atGate();
  const held = standin.posts.at(-1);
  const sentBefore = standin.posts.length;
  const stopped = await page(
    s,
    `const button = () => [...document.querySelectorAll(".cons-view button")].find((b) => b.textContent.trim() === "Przerwij");
    while (!button()) await frame();
    const t0 = performance.now();
    const clickedAt = Date.now();
    button().click();
    while (button()) await frame();
    return { clickedAt, gone: performance.now() - t0 };`,
  );
  await s.waitFor("the held request closed", () => held.closedAt !== null, 10000).catch(() => undefined);
  standin.release();
  await sleep(3000);
  const after = standin.posts.length - sentBefore;
  const shown = await lineText(s);
  console.log(`"Przerwij" during the ${HOLD_AT}th check of a second audit (its answer held after its first events)`);
  console.log(row("click to the held request's connection closed", held.closedAt === null ? NaN : held.closedAt - stopped.clickedAt, "ms"));
  console.log(row("click to the tile without \"Przerwij\"", stopped.gone, "ms"));
  console.log(`  requests after the click: ${after} (target 0: ${after === 0 ? "met" : "MISSED"}); line shown: ${shown ?? "none"}`);
  if (after !== 0 || held.closedAt === null) failed = true;
} finally {
  await s.end();
  driver.kill();
  await standin.close();
  clearKey();
  rmSync(folders.root, { recursive: true, force: true });
}
if (failed) process.exit(1);
