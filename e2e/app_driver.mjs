// Starting the real app under WebKitWebDriver with folders of its own: shared
// by the journeys, the soak run and the benchmarks in the web view.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

// A port nobody listens on right now, so parallel runs do not meet.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A temporary root (under base) with the data folder and a home of its own;
// `env` is what the app (through the driver) gets on top of the caller's environment.
export function freshFolders(prefix = "kalamo-e2e-", base = tmpdir()) {
  const root = mkdtempSync(join(base, prefix));
  const home = join(root, "home");
  mkdirSync(home, { recursive: true });
  return {
    root,
    data: join(root, "data"),
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_CONFIG_HOME: join(home, ".config"),
      KALAMO_DATA_DIR: join(root, "data"),
    },
  };
}

// The environment of an app that WebDriver may drive, with fresh screenshots.
// The app starts no speech daemon of its own (the writing bar asks for voices
// whenever a scene is shown): only a run that reads aloud gives it one.
// WebKit composites only when asked (`compositing`): the drawing benchmarks
// measure both ways, everything else draws in software, alike on every machine.
export function automationEnv(folders, extra = {}, { compositing = false } = {}) {
  const env = {
    ...process.env,
    ...folders.env,
    SPEECHD_CMD: join(folders.root, "no-speech-dispatcher"),
    ...extra,
    KALAMO_AUTOMATION: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
  };
  if (compositing) delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  return env;
}

// Starts WebKitWebDriver on a free port and waits until it answers.
export async function startDriver(env) {
  const p = await freePort();
  // The app inherits the driver's output: both are kept, so a journey can
  // check what the app printed.
  const driver = spawn("WebKitWebDriver", [`--port=${p}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  driver.stdout.on("data", (d) => (log += d));
  driver.stderr.on("data", (d) => (log += d));
  const base = `http://127.0.0.1:${p}`;
  for (let i = 0; i < 200; i++) {
    try {
      const r = await fetch(base + "/status");
      if (r.ok) return { driver, base, log: () => log };
    } catch {
      /* not up yet */
    }
    await sleep(50);
  }
  driver.kill();
  throw new Error("WebKitWebDriver did not start: " + log);
}

/** The app a driver started: its child process, found by the driver's id. */
export function appPid(driver) {
  const out = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(driver.pid)]).toString();
  const line = out.split("\n").find((l) => l.trim().endsWith("kalamo"));
  if (!line) throw new Error("the app's process was not found");
  return Number(line.trim().split(/\s+/)[0]);
}
