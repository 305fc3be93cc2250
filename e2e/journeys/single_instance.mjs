// One running program per data folder: a second launch hands over to the
// first and ends, a process that cannot reach it is refused without touching
// a file, and programs on different data folders run side by side.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { appPid, automationEnv, freshFolders, startDriver } from "../app_driver.mjs";
import { Session } from "../webdriver.mjs";
import { createNovel, pressKeyIn } from "../page.mjs";

const binary = resolve(process.argv[2] ?? "build/kalamo");
// A second launch ends at once: it only passes its request on.
const HANDOVER_MS = 2000;
const QUESTION_TITLE = "Otworzyć kopię powieści?";
// xdotool reads the name as a regular expression: the question mark is escaped.
const QUESTION_WINDOW = `^${QUESTION_TITLE.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
const REFUSAL = (folder) => `Kalamo już działa z tym folderem danych (${folder}). Zamknij tamto okno albo przełącz się do niego.`;

/** Runs the program as a user would (no automation); resolves with its exit code, output and running time. */
function launch(args, env, wrap = []) {
  const started = Date.now();
  const [command, ...rest] = wrap.length ? [...wrap, binary, ...args] : [binary, ...args];
  const child = spawn(command, rest, { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.resume();
  const done = new Promise((settle) =>
    child.on("exit", (code, signal) => settle({ code, signal, stderr, ms: Date.now() - started })),
  );
  return { child, done };
}


/** The ids of the visible windows whose title matches, as the X server knows them. */
function windowsNamed(pattern) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/** The largest visible window of a process: its main window. */
function mainWindowOf(pid) {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).toString().trim().split(/\s+/);
  const area = (id) => {
    const g = /Geometry: (\d+)x(\d+)/.exec(execFileSync("xdotool", ["getwindowgeometry", id]).toString());
    return g ? Number(g[1]) * Number(g[2]) : 0;
  };
  return Number(ids.reduce((best, id) => (area(id) > area(best) ? id : best)));
}

/** The top-level windows, in the order the X server stacks them, bottom first. */
function stacking() {
  const out = execFileSync("xwininfo", ["-root", "-children"]).toString();
  return [...out.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => Number(m[1])).reverse();
}

/** Every file under a folder with the hash of its bytes, its size and its change time. */
function fingerprint(folder) {
  const out = {};
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) {
        out[path] = "<dir>";
        walk(path);
      } else {
        const st = statSync(path);
        out[path] = `${createHash("sha256").update(readFileSync(path)).digest("hex")} ${st.size} ${st.mtimeMs}`;
      }
    }
  };
  walk(folder);
  return out;
}

/** The app on a data folder of its own, under its own driver; `pid` is the app's process. */
async function startApp(folders) {
  const d = await startDriver(automationEnv(folders));
  const session = await Session.start(d.base, binary);
  await session.waitFor("the page", async () => (await session.title()) === "Kalamo");
  return {
    session,
    pid: appPid(d.driver),
    async stop() {
      await session.end();
      d.driver.kill();
    },
  };
}

/** The environment a user's launch on these folders gets: no automation. */
function userEnv(folders) {
  const env = { ...process.env, ...folders.env };
  delete env.KALAMO_AUTOMATION;
  return env;
}

export const journeys = {
  async "a second launch on the same folder raises the first, hands its file over and ends; another folder runs beside it"(t) {
    const a = await startApp(t.folders);
    const other = freshFolders();
    let b = null;
    try {
      await createNovel(a.session, "Pierwsza");
      const project = join(t.folders.data, "projekty", readdirSync(join(t.folders.data, "projekty")).find((f) => f.endsWith(".kalamo")));
      const outsideDir = join(t.folders.root, "pendrive");
      mkdirSync(outsideDir);
      const outside = join(outsideDir, "Z pendrive.kalamo");
      execFileSync("sqlite3", [project, `.backup '${outside}'`]);

      // Another data folder: its own instance, running beside the first.
      b = await startApp(other);
      assert.notEqual(b.pid, a.pid);
      const windowA = mainWindowOf(a.pid);
      const windowB = mainWindowOf(b.pid);
      const order = () => stacking().filter((id) => id === windowA || id === windowB);
      assert.deepEqual(order(), [windowA, windowB], "the later window starts on top");

      // The same project handed over again: the first window comes up, nothing else happens.
      const same = await launch([project], userEnv(t.folders)).done;
      assert.equal(same.code, 0, same.stderr);
      assert.ok(same.ms < HANDOVER_MS, `the second launch took ${same.ms} ms`);
      await a.session.waitFor("the first window raised", async () => order()[1] === windowA);
      assert.equal(await a.session.title(), "Pierwsza — Kalamo");
      assert.deepEqual(windowsNamed(QUESTION_WINDOW), []);

      // A file from elsewhere, given by a relative path: the first window asks about a copy.
      execFileSync("xdotool", ["windowraise", String(windowB)]);
      await a.session.waitFor("the other window on top", async () => order()[1] === windowB);
      const handed = spawn(binary, ["Z pendrive.kalamo"], { cwd: outsideDir, env: userEnv(t.folders), stdio: "ignore" });
      const started = Date.now();
      const code = await new Promise((settle) => handed.on("exit", settle));
      const ms = Date.now() - started;
      assert.equal(code, 0);
      assert.ok(ms < HANDOVER_MS, `the second launch took ${ms} ms`);
      const box = await a.session.waitFor("the import question", async () => windowsNamed(QUESTION_WINDOW)[0]);
      await a.session.waitFor("the first window raised", async () => order()[1] === windowA);
      const shot = join(t.outDir, "single_instance-import-question.png");
      execFileSync("import", ["-window", "root", shot]);

      // Declined: the novel stays open and nothing is copied.
      pressKeyIn(box, "Escape");
      await a.session.waitFor("the question gone", async () => windowsNamed(QUESTION_WINDOW).length === 0);
      assert.equal(await a.session.title(), "Pierwsza — Kalamo");
      assert.equal(readdirSync(join(t.folders.data, "projekty")).filter((f) => f.endsWith(".kalamo")).length, 1);

      // The same file once more: asked again, and the question waits for the author.
      const again = await launch([join(outsideDir, "Z pendrive.kalamo")], userEnv(t.folders)).done;
      assert.equal(again.code, 0, again.stderr);
      const second = await a.session.waitFor("the second import question", async () => windowsNamed(QUESTION_WINDOW)[0]);
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(windowsNamed(QUESTION_WINDOW), [second], "the question closed by itself");
      pressKeyIn(second, "Escape");
      await a.session.waitFor("the second question gone", async () => windowsNamed(QUESTION_WINDOW).length === 0);
      assert.equal(readdirSync(join(t.folders.data, "projekty")).filter((f) => f.endsWith(".kalamo")).length, 1);
      // Both still answer.
      assert.equal(await b.session.title(), "Kalamo");
    } finally {
      await b?.stop();
      await a.stop();
      execFileSync("rm", ["-rf", other.root]);
    }
  },

  async "a launch on the same folder from another session bus is refused and changes no file"(t) {
    const a = await startApp(t.folders);
    try {
      await a.session.waitFor("the project list", () => a.session.run(`return !!document.querySelector(".project-list");`));
      const ours = new Set(windowsNamed("^Kalamo$"));
      const before = fingerprint(t.folders.data);
      assert.ok(Object.keys(before).length > 0);

      const refused = launch([], userEnv(t.folders), ["dbus-run-session", "--"]);
      // The message box (when a display is there) is answered as a user would.
      const box = await a.session.waitFor("the refusal's message box", async () => windowsNamed("^Kalamo$").find((id) => !ours.has(id)));
      // Pressed until it takes: a box just mapped may not listen to keys yet.
      let ended = false;
      void refused.done.then(() => (ended = true));
      await a.session.waitFor("the refused launch to end", async () => {
        if (ended) return true;
        try {
          pressKeyIn(box, "Return");
        } catch {
          /* closed meanwhile */
        }
        await new Promise((r) => setTimeout(r, 300));
        return ended;
      });
      const result = await refused.done;
      assert.equal(result.code, 1, result.stderr);
      assert.ok(result.stderr.includes(REFUSAL(t.folders.data)), result.stderr);
      assert.deepEqual(fingerprint(t.folders.data), before);
      // The first one carries on.
      assert.equal(await a.session.title(), "Kalamo");
    } finally {
      await a.stop();
    }
  },
};
