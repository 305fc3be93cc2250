// The command bridge in the real web view: the app under WebKitWebDriver,
// timed inside the page with performance.now(). A trivial command, a 1 MiB
// string there and back, and 10 000 rows of five text columns into objects,
// each read the way ui/host reads rows (packed on the wire, turned into
// objects in the page), with one object per row on the wire beside it in the
// same run. Prints medians, the 95th percentile and the spread.
//
//   node bench/bridge/bridge_bench.mjs APP_BINARY [ROUNDS]
// Run under a display (xvfb-run) and a session bus (dbus-run-session).
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Session } from "../../e2e/webdriver.mjs";
import { automationEnv, freshFolders, startDriver } from "../../e2e/app_driver.mjs";

const [binary, roundsArg] = process.argv.slice(2);
if (!binary) {
  console.error("usage: bridge_bench APP_BINARY [ROUNDS]");
  process.exit(2);
}
const rounds = Number(roundsArg ?? 25);

const folders = freshFolders("kalamo-bridge-");
const { root } = folders;
const env = automationEnv(folders);

// CPU time (ms) used so far by the app and its web processes: every process
// below the driver. On a busy machine wall time waits for other work; CPU
// time shows what the bridge itself costs.
function appCpuMs(rootPid) {
  const stats = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = readFileSync(`/proc/${entry}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
      stats.set(Number(entry), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let p = stats.get(pid)?.ppid; p; p = stats.get(p)?.ppid) if (p === rootPid) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, st] of stats) if (below(pid)) ticks += st.ticks;
  return ticks * 10; // 100 ticks a second
}

const { driver, base } = await startDriver(env);
let session;
try {
  session = await Session.start(base, binary);
  await session.waitFor("the page", async () => (await session.title()) === "Kalamo");
  await session.cmd("POST", "/timeouts", { script: 600_000 });

  // Everything below runs in the page, as the user interface would call the host.
  const cpu = {};
  const inPage = async (body, phase) => {
    const before = appCpuMs(driver.pid);
    const value = await session.run(body);
    if (phase) cpu[phase] = appCpuMs(driver.pid) - before;
    if (value && value.__error) throw new Error(value.__error);
    return value;
  };
  await inPage(`
    const handler = window.webkit.messageHandlers.kalamo;
    const call = async (cmd, args = {}) => {
      const reply = JSON.parse(await handler.postMessage(JSON.stringify({ cmd, args })));
      if ("err" in reply) throw new Error(cmd + ": " + reply.err);
      return reply.ok;
    };
    const times = async (n, work) => {
      const out = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        await work(i);
        out.push(performance.now() - t);
      }
      return out;
    };
    // As ui/host/packed_rows.ts builds them.
    const unpack = ({ columns, values, rows }) => {
      const out = new Array(rows);
      for (let r = 0, k = 0; r < rows; r++) {
        const row = {};
        for (let c = 0; c < columns.length; c++) row[columns[c]] = values[k++];
        out[r] = row;
      }
      return out;
    };
    const query = async (sql, params = []) => unpack(await call("db_query", { sql, params, packed: true }));
    window.__bench = { handler, call, times, query };
    const path = await call("new_project_path", { id: "pomiar" });
    await call("open_project", { path });
    return true;
  `);

  // A trivial command. The page's clock ticks in whole milliseconds, so each
  // figure is the mean of a batch of calls one after another.
  const trivial = await inPage(`
    const { call, times } = window.__bench;
    const batch = 50;
    await times(batch, () => call("data_folder"));
    return (await times(${rounds}, () => times(batch, () => call("data_folder")))).map((ms) => ms / batch);
  `, "trivial");

  // 1 MiB of UTF-8 Polish text as a parameter, and back as the answer.
  const { mib, bytes } = await inPage(`
    const { query, times } = window.__bench;
    const words = ["zażółć", "gęślą", "jaźń", "powieść", "rozdział", "scena", "świt", "miasto", "„cicho”", "—"];
    const encoder = new TextEncoder();
    const parts = [];
    let size = 0;
    for (let i = 0; size < 1 << 20; i++) {
      const word = words[(i * 7) % words.length] + " ";
      parts.push(word);
      size += encoder.encode(word).length;
    }
    let text = parts.join("");
    while (encoder.encode(text).length > 1 << 20) text = text.slice(0, -1);
    const mib = await times(${rounds}, async () => {
      const rows = await query("SELECT ? AS v", [text]);
      if (rows[0].v !== text) throw new Error("the text came back changed");
    });
    return { mib, bytes: encoder.encode(text).length };
  `, "mib");

  // 10 000 rows of five short text columns, parsed into objects.
  await inPage(`
    const { call } = window.__bench;
    const words = ["zażółć", "gęślą", "jaźń", "powieść", "rozdział", "scena", "świt", "miasto", "„cicho”", "—"];
    await call("db_script", { script: "CREATE TABLE t (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT)" });
    let seed = 5;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const cell = () => {
      let s = "";
      const want = 10 + (next() % 50);
      while (s.length < want) s += (s ? " " : "") + words[next() % words.length];
      return s;
    };
    const statements = [];
    for (let i = 0; i < 10000; i++) {
      statements.push({ sql: "INSERT INTO t VALUES (?, ?, ?, ?, ?)", params: [cell(), cell(), cell(), cell(), cell()] });
    }
    await call("db_exec", { statements });
    return true;
  `);
  // Packed and one object per row on the wire, alternating round by round.
  const rows = [];
  const objectRows = [];
  cpu.rows = 0;
  cpu.objectRows = 0;
  let rowCount = 0;
  for (let r = 0; r < rounds + 1; r++) {
    for (const [way, into] of [["packed", rows], ["objects", objectRows]]) {
      const before = appCpuMs(driver.pid);
      const { ms, count } = await inPage(`
        const { call, query } = window.__bench;
        const sql = "SELECT a, b, c, d, e FROM t";
        const t = performance.now();
        const count = ${way === "packed" ? "(await query(sql)).length" : "(await call(\"db_query\", { sql })).length"};
        return { ms: performance.now() - t, count };
      `);
      if (r === 0) continue; // warm-up
      into.push(ms);
      cpu[way === "packed" ? "rows" : "objectRows"] += appCpuMs(driver.pid) - before;
      rowCount = count;
    }
  }
  const { replyBytes, objectBytes } = await inPage(`
    const { handler, call } = window.__bench;
    const sql = "SELECT a, b, c, d, e FROM t";
    const size = async (args) => (await handler.postMessage(JSON.stringify({ cmd: "db_query", args }))).length;
    const replyBytes = await size({ sql, packed: true });
    const objectBytes = await size({ sql });
    await call("close_project");
    return { replyBytes, objectBytes };
  `);
  const figures = { trivial, mib, bytes, rows, objectRows, rowCount, replyBytes, objectBytes };

  const median = (v) => {
    const s = [...v].sort((a, b) => a - b);
    const m = Math.floor(s.length / 2);
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  };
  const p95 = (v) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil(0.95 * v.length) - 1)];
  const row = (what, v, max, cpuPerRound) => {
    const m = median(v);
    const f = (x) => x.toFixed(m < 10 ? 3 : 1);
    const verdict = max === undefined ? "" : `  (target <= ${max} ms: ${m <= max ? "met" : "MISSED"})`;
    console.log(`  ${what.padEnd(52)} ${f(m).padStart(8)} ms${verdict}`);
    console.log(`  ${"  95th percentile; spread (best-worst round)".padEnd(52)} ${f(p95(v)).padStart(8)} ms; ${f(Math.min(...v))}-${f(Math.max(...v))} ms`);
    console.log(`  ${"  CPU time of the app's processes, per round".padEnd(52)} ${cpuPerRound.toFixed(m < 10 ? 3 : 1).padStart(8)} ms`);
  };
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} processors`);
  console.log(`bridge in the web view (medians of ${rounds}; the page's clock ticks in whole milliseconds)`);
  row("trivial command (data_folder), round trip, mean of 50", figures.trivial, 1, cpu.trivial / (rounds * 50 + 50));
  row(`${(figures.bytes / 2 ** 20).toFixed(2)} MiB string there and back (SELECT ? AS v)`, figures.mib, 30, cpu.mib / rounds);
  row(`${figures.rowCount} rows x 5 text columns into objects`, figures.rows, 40, cpu.rows / rounds);
  row("  the same with one object per row on the wire", figures.objectRows, undefined, cpu.objectRows / rounds);
  console.log(`  (the rows' reply is ${(figures.replyBytes / 1024).toFixed(0)} KB of JSON text packed, ${(figures.objectBytes / 1024).toFixed(0)} KB as objects)`);
} finally {
  await session?.end();
  driver.kill();
  rmSync(root, { recursive: true, force: true });
}
