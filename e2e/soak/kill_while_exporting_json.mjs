// Kills the app (SIGKILL) again and again while it exports a generated novel
// as one whole-project JSON file over an earlier export, and checks after
// every kill that the project file is whole and holds what was written
// before the export, that the target is either the earlier file or the new
// one, whole, that at most one hidden unfinished file is left beside it, and
// that the next start removes that file.
//
//   node e2e/soak/kill_while_exporting_json.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { automationEnv, freshFolders } from "../app_driver.mjs";
import { exportThenKill } from "./export_kill.mjs";
import { hostCall, openNovel, q } from "../page.mjs";
import { chooseInDialog, openExportDialog, skipSaveDialogs } from "../export_helpers.mjs";
import { fixtureName, makeFixture } from "../novel_fixture.mjs";
import { onlyProjectFile, sqliteText, startSoakApp } from "./soak_app.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_exporting_json.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-json-");
const { root } = folders;
const env = automationEnv(folders);
const outDir = join(root, "out");
mkdirSync(outDir);
mkdirSync(join(root, "data", "projekty"), { recursive: true });
const target = join(outDir, "ksiazka.json");
// A novel whose export takes a while (about 80 MB of JSON, twenty calls of the host).
makeFixture("big", join(root, "data", "projekty", "01JSOAKJSON000000000000000.kalamo"));
const project = onlyProjectFile(root);

const MARK = "soak_wersja";

const hiddenFiles = () => readdirSync(outDir).filter((f) => f.startsWith("."));

/** The version the exported file holds, after reading it whole; null when it is not whole JSON. */
function versionIn(file) {
  try {
    const meta = JSON.parse(readFileSync(file, "utf8")).meta;
    return Number(meta.find((r) => r.key === MARK)?.value ?? NaN);
  } catch {
    return null;
  }
}

const rng = (() => {
  let x = 20261217;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

let kills = 0;
let inFile = null; // the version the target holds
let exportMs = 0;
let leftovers = 0;
const outcomes = { earlier: 0, new: 0 };
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await startSoakApp(env, binary);
    assert.deepEqual(hiddenFiles(), [], `cycle ${cycle}: the start left the unfinished file of the last kill`);
    if (cycle === 0) {
      await s.run(`localStorage.setItem("kalamo.tourDone", "1");
        localStorage.setItem("kalamo.prefs", ${q(JSON.stringify({ greetOnOpen: false, askPlanOnClose: false }))}); return true;`);
      await s.cmd("POST", "/refresh", {});
    }
    await openNovel(s, fixtureName("big"));
    // Written (and answered) before the export: no kill may take it back.
    await hostCall(s, "db_exec", {
      statements: [{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", params: [MARK, String(cycle)] }],
    });
    await skipSaveDialogs(s, target);
    await openExportDialog(s);
    await chooseInDialog(s, "Cały projekt (JSON)");
    exportMs = await exportThenKill(s, driver, { cycle, exportMs, rng });
    kills++;

    assert.equal(sqliteText(project, "PRAGMA integrity_check"), "ok", `cycle ${cycle}: the project file is damaged`);
    assert.equal(sqliteText(project, `SELECT value FROM meta WHERE key = '${MARK}'`), String(cycle), `cycle ${cycle}: a saved value was lost`);
    const names = readdirSync(outDir);
    const visible = names.filter((f) => !f.startsWith("."));
    assert.deepEqual(visible, ["ksiazka.json"], `cycle ${cycle}: the folder shows ${visible.join(", ")}`);
    const hidden = hiddenFiles();
    assert.ok(hidden.length <= 1, `cycle ${cycle}: ${hidden.length} hidden files beside the target`);
    leftovers += hidden.length;
    const v = versionIn(target);
    assert.ok(v !== null, `cycle ${cycle}: the target is not a whole JSON file`);
    assert.ok(v === cycle || v === inFile, `cycle ${cycle}: the target holds version ${v}, expected ${inFile} or ${cycle}`);
    if (cycle > 0) outcomes[v === cycle && v !== inFile ? "new" : "earlier"]++;
    inFile = v;
    console.log(`cycle ${cycle}/${cycles}: ${cycle === 0 ? `the first export took ${exportMs} ms` : v === cycle ? "the new file, whole" : "the earlier file, whole"}`);
  }
  // The last kill's unfinished file goes at the next start too.
  const last = await startSoakApp(env, binary);
  assert.deepEqual(hiddenFiles(), [], "the last start left an unfinished file");
  await last.session.end().catch(() => undefined);
  last.driver.kill();
  console.log(
    `soak: ${kills} kills during JSON exports (${outcomes.earlier} left the earlier file, ${outcomes.new} the new one), ` +
      `the project file and the target were whole every time; ${leftovers} kills left a hidden unfinished file, each removed at the next start`,
  );
} finally {
  rmSync(root, { recursive: true, force: true });
}
