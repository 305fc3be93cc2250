// Kills the app (SIGKILL) again and again while it exports the book as DOCX
// over an earlier export, and checks after every kill that the target is
// either the earlier file whole or the new one whole, never a part of one,
// and that nothing but the target is visible in its folder.
//
//   node e2e/soak/kill_while_exporting.mjs <path to kalamo> [cycles]
//
// Run under Xvfb with a session bus, as the journeys are (scripts/soak.sh).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { automationEnv, freshFolders } from "../app_driver.mjs";
import { exportThenKill } from "./export_kill.mjs";
import { startSoakApp } from "./soak_app.mjs";
import { createNovel, hostCall } from "../page.mjs";
import { openFirstNovel, reopenNovel } from "../writing_helpers.mjs";
import { D, openExportDialog, seedTree, skipSaveDialogs } from "../export_helpers.mjs";

const binary = process.argv[2];
const cycles = Number(process.argv[3] ?? 30);
if (!binary) throw new Error("usage: kill_while_exporting.mjs <kalamo> [cycles]");

const folders = freshFolders("kalamo-soak-export-");
const { root } = folders;
const env = automationEnv(folders);
const outDir = join(root, "out");
mkdirSync(outDir);
const target = join(outDir, "ksiazka.docx");

const start = () => startSoakApp(env, binary);

// A book big enough for the export to take a while: 3 acts × 5 chapters × 6
// scenes of about 300 words; the last scene says which version it is.
const WORDS = "wiatr niósł zapach deszczu nad dachami miasta a ludzie spieszyli się do domów".split(" ");
const sceneDoc = (k) => D.doc(...Array.from({ length: 6 }, (_, i) => D.p(D.t(Array.from({ length: 50 }, (_, j) => WORDS[(i + j + k) % WORDS.length]).join(" ") + "."))));
const BOOK = Array.from({ length: 3 }, (_, a) => ({
  kind: "act",
  title: `Akt ${a + 1}`,
  children: Array.from({ length: 5 }, (_, c) => ({
    kind: "chapter",
    title: `Rozdział ${a * 5 + c + 1}`,
    children: Array.from({ length: 6 }, (_, k) => ({ kind: "scene", title: `Scena ${k + 1}`, doc: sceneDoc(k) })),
  })),
}));
BOOK[2].children[4].children[5].title = "Wersja";

/** The version an exported file holds, after checking it is a whole package; null when it is not whole. */
function versionIn(file) {
  const script = String.raw`
import re, sys, zipfile
try:
    z = zipfile.ZipFile(sys.argv[1])
    assert z.testzip() is None
    m = re.search(r"Wersja numer (\d+)", z.read("word/document.xml").decode("utf-8"))
    print(m.group(1) if m else "none")
except Exception as e:
    print("broken")`;
  const out = execFileSync("/usr/bin/python3", ["-c", script, file]).toString().trim();
  return /^\d+$/.test(out) ? Number(out) : null;
}

const rng = (() => {
  let x = 20261215;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
})();

let kills = 0;
let inFile = null; // the version the target holds
let exportMs = 0;
let leftovers = 0;
const outcomes = { earlier: 0, new: 0 };
let versionId = null;
try {
  for (let cycle = 0; cycle <= cycles; cycle++) {
    const { driver, session: s } = await start();
    if (cycle === 0) {
      await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
      await createNovel(s, "Eksport pod ostrzałem");
      versionId = (await seedTree(s, BOOK))["Wersja"];
      await reopenNovel(s);
    } else {
      await openFirstNovel(s);
    }
    await hostCall(s, "db_exec", {
      statements: [{ sql: "UPDATE scene_text SET doc = ? WHERE scene_id = ?", params: [JSON.stringify(D.doc(D.p(D.t(`Wersja numer ${cycle}.`)))), versionId] }],
    });
    await skipSaveDialogs(s, target);
    await openExportDialog(s);
    exportMs = await exportThenKill(s, driver, { cycle, exportMs, rng });
    kills++;

    const visible = readdirSync(outDir).filter((f) => !f.startsWith("."));
    leftovers = readdirSync(outDir).length - visible.length;
    assert.deepEqual(visible, ["ksiazka.docx"], `cycle ${cycle}: the folder shows ${visible.join(", ")}`);
    const v = versionIn(target);
    assert.ok(v !== null, `cycle ${cycle}: the target is not a whole DOCX`);
    assert.ok(v === cycle || v === inFile, `cycle ${cycle}: the target holds version ${v}, expected ${inFile} or ${cycle}`);
    if (cycle > 0) outcomes[v === cycle && v !== inFile ? "new" : "earlier"]++;
    inFile = v;
    console.log(`cycle ${cycle}/${cycles}: ${cycle === 0 ? `the first export took ${exportMs} ms` : v === cycle ? "the new file, whole" : "the earlier file, whole"}`);
  }
  console.log(`soak: ${kills} kills during exports (${outcomes.earlier} left the earlier file, ${outcomes.new} the new one), the target was whole every time (hidden temporary files left by the last kill: ${leftovers})`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
