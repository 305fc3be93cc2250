// A small W3C WebDriver client on Node's fetch, for driving the real app
// through WebKitWebDriver.
import { setTimeout as sleep } from "node:timers/promises";

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async start(base, binary, env = {}, args = []) {
    // Finding an element waits up to 10 s for it to appear: a view whose
    // code loads on first use draws its contents a moment after its tab.
    const caps = {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args }, timeouts: { implicit: 10000 } } },
    };
    const s = await call(base, "POST", "/session", caps);
    void env;
    return new Session(base, s.sessionId);
  }

  cmd(method, path, body) {
    // A script may run as long as the session's script timeout allows, so
    // its request waits that long too (and a little more for the answer).
    if (path === "/timeouts" && body?.script) this.scriptMs = body.script;
    const waitMs = path.startsWith("/execute") && this.scriptMs ? this.scriptMs + 10000 : undefined;
    return call(this.base, method, `/session/${this.id}${path}`, body, waitMs);
  }

  title() {
    return this.cmd("GET", "/title");
  }

  // Runs an async script; the page's code calls `done(value)`. An error
  // thrown in the page is thrown here too, so that it can never read as a
  // truthy answer.
  async run(body, ...args) {
    const value = await this.cmd("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done({ __error: String(e && e.message ? e.message : e) }));`,
      args,
    });
    if (value && typeof value === "object" && "__error" in value) throw new PageError(value.__error);
    return value;
  }

  async find(css) {
    const el = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return Object.values(el)[0];
  }

  async text(css) {
    return this.cmd("GET", `/element/${await this.find(css)}/text`);
  }

  async click(css) {
    return this.cmd("POST", `/element/${await this.find(css)}/click`, {});
  }

  async type(css, text) {
    return this.cmd("POST", `/element/${await this.find(css)}/value`, { text });
  }

  // Polls until `probe` answers something truthy; never a fixed sleep. A
  // probe that throws is tried again; if it still throws at the end, the
  // failure carries its message.
  async waitFor(what, probe, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      try {
        last = await probe();
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(50);
    }
    const why = last instanceof Error ? `threw: ${last.message}` : `last: ${JSON.stringify(last)}`;
    throw new Error(`Timed out waiting for ${what} (${why})`);
  }

  async screenshot() {
    return Buffer.from(await this.cmd("GET", "/screenshot"), "base64");
  }

  async end() {
    try {
      await call(this.base, "DELETE", `/session/${this.id}`);
    } catch {
      /* the app may already be gone */
    }
  }
}

/** An error thrown by a script in the page. */
export class PageError extends Error {
  constructor(message) {
    super(`in the page: ${message}`);
    this.name = "PageError";
  }
}

async function call(base, method, path, body, waitMs = 60000) {
  const r = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(Math.max(60000, waitMs)),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${path} -> ${r.status} ${JSON.stringify(j.value ?? j)}`);
  return j.value;
}
