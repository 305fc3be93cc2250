// Runs every journey in e2e/journeys against the built app under Xvfb.
// Each journey gets fresh temp folders (data folder, HOME, XDG) and its own
// WebKitWebDriver, which passes its environment on to the app.
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Session } from "./webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "./app_driver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const binary = process.argv[2];
const only = process.argv[3];
const outDir = join(here, "out");
mkdirSync(outDir, { recursive: true });

// Starts the app under a WebDriver session; `t.app()` may be called again
// with the same folders to restart it.
function context(name, folders) {
  const started = [];
  const logs = [];
  return {
    folders,
    outDir,
    /** Everything the drivers and the apps they started have printed so far. */
    output() {
      return logs.map((log) => log()).join("");
    },
    async app(extraEnv = {}) {
      const env = automationEnv(folders, extraEnv);
      const d = await startDriver(env);
      logs.push(d.log);
      const session = await Session.start(d.base, binary);
      const handle = { session, driver: d };
      started.push(handle);
      await session.waitFor("the page title", async () => (await session.title()) === "Kalamo");
      return session;
    },
    async stopApp(session) {
      const h = started.find((x) => x.session === session);
      await session.end();
      if (h) {
        h.driver.driver.kill();
        started.splice(started.indexOf(h), 1);
      }
    },
    // The window as the X server shows it (WebDriver's own screenshot can
    // stall on an idle page under Xvfb).
    async shot(session, label) {
      const file = join(outDir, `${name}-${label}.png`);
      await session.run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;`);
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Kalamo"]).toString().trim().split(/\s+/);
      // The main window is the largest: a tooltip's window may match the name too.
      const area = (id) => {
        try {
          const g = /Geometry: (\d+)x(\d+)/.exec(execFileSync("xdotool", ["getwindowgeometry", id], { stdio: ["ignore", "pipe", "ignore"] }).toString());
          return g ? Number(g[1]) * Number(g[2]) : 0;
        } catch {
          return 0; // gone meanwhile (a tooltip)
        }
      };
      const main = ids.reduce((best, id) => (area(id) > area(best) ? id : best), ids[ids.length - 1]);
      execFileSync("import", ["-window", main, file]);
      return file;
    },
    async cleanup() {
      for (const h of started) {
        await h.session.end();
        h.driver.driver.kill();
      }
      rmSync(folders.root, { recursive: true, force: true });
    },
  };
}

const files = readdirSync(join(here, "journeys"))
  .filter((f) => f.endsWith(".mjs") && (!only || f.includes(only)))
  .sort();
let passed = 0;
let failed = 0;
for (const file of files) {
  const mod = await import(join(here, "journeys", file));
  for (const [title, journey] of Object.entries(mod.journeys)) {
    const name = `${file.replace(/\.mjs$/, "")}-${title.replace(/[^a-z0-9]+/gi, "-")}`;
    const t = context(name, freshFolders());
    const started = Date.now();
    try {
      await journey(t);
      passed++;
      console.log(`  ok   ${file} › ${title} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(`  FAIL ${file} › ${title}\n       ${e && e.stack ? e.stack : e}`);
    } finally {
      await t.cleanup();
    }
  }
}
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
