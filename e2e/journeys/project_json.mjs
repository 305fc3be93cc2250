// The whole project as JSON from the real app: a novel with rows in every
// table (its text typed, the rest written into its file) exported from the
// "Eksport" dialog, the file read by Python's own JSON reader; then that file
// and an export of a generated long novel imported from the project list and
// compared table by table with the file they came from.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { clickText, createNovel, has, hostCall, openNovel, q } from "../page.mjs";
import { editorReady, saved, typeKeys } from "../writing_helpers.mjs";
import { importJsonFile, projectFolder } from "../import_helpers.mjs";
import { fixtureName, makeFixture } from "../novel_fixture.mjs";
import {
  answerSaveDialog,
  chooseInDialog,
  clickExport,
  exportDialogText,
  exportTo,
  openExportDialog,
  recordSaveDialogs,
  saveDialogs,
  skipSaveDialogs,
  tempFolder,
} from "../export_helpers.mjs";

const TABLES = [
  "ai_comment", "ai_draft", "ai_message", "ai_usage", "canon_fact", "entity", "link", "map_marker", "meta", "node",
  "plot_beat", "plot_structure", "scene", "scene_revision", "scene_summary", "scene_text", "scene_variant", "template",
  "work_session", "world_map", "writing_log",
];

// A small grey picture, as a map holds it (a data URL, as the program stores it).
const MAP_IMAGE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAKCAAAAACY1YFAAAAAHElEQVR4nGM4cXjfzi3rVy1dMHvaRBCbYbAKAADinm7x/UepIQAAAABJRU5ErkJggg==";

/** Rows of every table the typing did not write, hanging on the typed scene. */
function otherRows(sceneId, chapterId, now) {
  const doc = JSON.stringify({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Wersja nocna, „inna”." }] }] });
  return [
    { sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES ('01JNOCREWIZJA0000000000001', ?, ?, 3, 'recznie', ?)", params: [sceneId, doc, now - 60_000] },
    { sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES ('01JNOCWARIANT000000000001', ?, 'Wersja B', ?, 3, 'a0', ?, ?)", params: [sceneId, doc, now, now] },
    {
      sql: `INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, created_at, updated_at, body, body_plain, folder) VALUES
        ('01JNOCPOSTAC00000000000001', 'postac', 'Anna', ?, 't-postac', '["główna","narratorka"]', 'a0', ?, ?, ?, 'Urodzona w Łodzi.', ''),
        ('01JNOCMIEJSCE0000000000001', 'swiat', 'Łódź', '{}', 't-lokacja', '[]', 'a1', ?, ?, NULL, '', 'Miasta')`,
      params: [JSON.stringify({ values: { biografia: "Urodzona w Łodzi." }, extra: [] }), now, now, doc, now, now],
    },
    {
      sql: `INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES
        ('01JNOCLINK0000000000000001', ?, '01JNOCPOSTAC00000000000001', 'scena-postac', '{"label":"narratorka"}', ?),
        ('01JNOCLINK0000000000000002', ?, '01JNOCMIEJSCE0000000000001', 'scena-miejsce', '{}', ?)`,
      params: [sceneId, now, sceneId, now],
    },
    { sql: "INSERT INTO plot_structure (id, name, template, created_at) VALUES ('01JNOCSTRUKTURA00000000001', 'Plan nocy', '', ?)", params: [now] },
    { sql: "INSERT INTO plot_beat (id, structure_id, title, description, sort_key, position) VALUES ('01JNOCPUNKT000000000000001', '01JNOCSTRUKTURA00000000001', 'Otwarcie', 'Noc zapada.', 'a0', 0.25)" },
    { sql: "INSERT INTO canon_fact (id, text, kind, subjects, source_scene, created_at) VALUES ('01JNOCFAKT0000000000000001', 'Anna mieszka w Łodzi.', 'miejsce', '[\"01JNOCPOSTAC00000000000001\"]', ?, ?)", params: [sceneId, now] },
    { sql: "INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, 'Anna wraca nocą.', '811c9dc5:0', ?)", params: [sceneId, now] },
    { sql: "INSERT INTO world_map (id, name, image, created_at) VALUES ('01JNOCMAPA0000000000000001', 'Łódź nocą', ?, ?)", params: [MAP_IMAGE, now] },
    { sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) VALUES ('01JNOCZNACZNIK000000000001', '01JNOCMAPA0000000000000001', '01JNOCMIEJSCE0000000000001', 0.5, 0.75)" },
    { sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at, confidence, refs) VALUES ('01JNOCKOMENTARZ00000000001', ?, 'Łodzi', 'styl', '{\"uwaga\": \"to nie JSON do zagnieżdżenia\"}', 'open', ?, '', '[]')", params: [sceneId, now] },
    {
      sql: `INSERT INTO ai_message (id, thread_id, role, content, at) VALUES
        ('01JNOCWIADOMOSC00000000001', ?, 'user', 'Co dalej?', ?), ('01JNOCWIADOMOSC00000000002', ?, 'assistant', '[1, 2]', ?)`,
      params: [`chat:${sceneId}`, now, `chat:${sceneId}`, now + 1],
    },
    { sql: "INSERT INTO ai_draft (id, scene_id, kind, instruction, text, kept, created_at) VALUES ('01JNOCSZKIC000000000000001', ?, 'wspolautor', 'Dopisz świt.', 'Świtało.', 1, ?)", params: [sceneId, now] },
    { sql: "INSERT INTO ai_usage (id, at, task, model, input_tokens, output_tokens, cost_usd, ref_id) VALUES ('01JNOCKOSZT000000000000001', ?, 'czat', 'claude-sonnet-4-5', 1200, 300, 0.0125, ?)", params: [now, sceneId] },
    { sql: "INSERT OR REPLACE INTO work_session (id, started_at, ended_at, words, scenes, next_plan, ai_recap) VALUES ('01JNOCSESJA000000000000001', ?, ?, 4, ?, 'Świt nad rzeką.', '')", params: [now - 3_600_000, now, JSON.stringify({ [sceneId]: 4 })] },
    { sql: "UPDATE node SET summary = '{\"nie\": \"zagnieżdżony\"}' WHERE id = ?", params: [chapterId] },
  ];
}

// Python's reader keeps the members' order; objects become Obj, arrays lists.
const CHECKER = `
import json, re, sys
class Obj(list): pass
text = open(sys.argv[1], encoding="utf-8").read()
data = json.loads(text, object_pairs_hook=Obj)
tables = json.loads(sys.argv[2])
assert isinstance(data, Obj), "not an object"
names = [k for k, _ in data]
assert names == ["format", "schemaVersion", "exportedAt"] + tables, names
top = dict(data)
assert top["format"] == "kalamo-projekt", top["format"]
assert top["schemaVersion"] == 9, top["schemaVersion"]
assert re.fullmatch(r"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z", top["exportedAt"]), top["exportedAt"]
nested = 0
for table in tables:
    rows = top[table]
    assert isinstance(rows, list) and not isinstance(rows, Obj), table
    assert rows, "no rows in " + table
    for row in rows:
        assert isinstance(row, Obj), table
        columns = [k for k, _ in row]
        assert columns == sorted(columns, key=lambda c: c.encode()), (table, columns)
        for column, value in row:
            if column in ("doc", "fields", "tags", "attrs"):
                assert isinstance(value, list), (table, column, value)
                nested += 1
            elif isinstance(value, str) and value.startswith(("[", "{")):
                json.loads(value)  # JSON-looking text, kept as text
def plain(v):
    return {k: plain(x) for k, x in v} if isinstance(v, Obj) else [plain(x) for x in v] if isinstance(v, list) else v
assert text == json.dumps(plain(data), indent=2, ensure_ascii=False), "not two-space indentation"
strings = {t: [c for row in top[t] for c, v in row if isinstance(v, str) and v.startswith(("[", "{"))] for t in tables}
print(json.dumps({"nested": nested, "jsonText": {t: sorted(set(c)) for t, c in strings.items() if c}}))
`;

function check(file) {
  return JSON.parse(execFileSync("python3", ["-c", CHECKER, file, JSON.stringify(TABLES)], { encoding: "utf8" }));
}

/** The tables an import reads back. */
const IMPORTED = TABLES.filter((t) => t !== "work_session");

const sqlite = (file, sql) => execFileSync("sqlite3", ["-json", "-readonly", file, sql], { encoding: "utf8", maxBuffer: 1 << 30 });

/**
 * Each imported table of `copy` is the same as in `source`, as sqlite3 writes
 * it ordered by its key, and so are the types of its values; the imported
 * novel's name is the one thing that differs.
 */
function assertSameTables(source, copy) {
  for (const table of IMPORTED) {
    const columns = JSON.parse(sqlite(source, `SELECT name, pk FROM pragma_table_info('${table}')`));
    const key = columns.filter((c) => c.pk > 0).sort((a, b) => a.pk - b.pk).map((c) => `"${c.name}"`).join(", ");
    const where = table === "meta" ? " WHERE key <> 'name'" : "";
    const types = columns.map((c) => `typeof("${c.name}") AS "${c.name}"`).join(", ");
    for (const sql of [`SELECT * FROM ${table}${where} ORDER BY ${key}`, `SELECT ${types} FROM ${table}${where} ORDER BY ${key}`]) {
      const [a, b] = [sqlite(source, sql), sqlite(copy, sql)];
      assert.ok(a === b, `${table} differs: ${sql}`);
    }
  }
  assert.equal(sqlite(copy, "SELECT count(*) AS n FROM work_session"), '[{"n":0}]\n');
  assert.equal(execFileSync("sqlite3", ["-readonly", copy, "PRAGMA integrity_check"], { encoding: "utf8" }), "ok\n");
  assert.equal(execFileSync("sqlite3", ["-readonly", copy, "PRAGMA foreign_key_check"], { encoding: "utf8" }), "");
}

/**
 * The export of an imported novel is the first export but for the time, the
 * name, the work sessions (never imported) and the order of the tree's rows
 * (parents first) and of the templates (the seeded ones replaced).
 */
function assertSameExport(first, second, name) {
  const [a, b] = [first, second].map((file) => JSON.parse(readFileSync(file, "utf8")));
  assert.deepEqual(Object.keys(b), Object.keys(a));
  for (const key of Object.keys(a)) {
    if (key === "exportedAt" || key === "work_session") continue;
    let [x, y] = [a[key], b[key]];
    if (key === "meta") {
      assert.deepEqual(y.filter((r) => r.key === "name"), [{ key: "name", value: `${name} (zaimportowana)` }]);
      [x, y] = [x, y].map((rows) => rows.filter((r) => r.key !== "name"));
    }
    if (key === "node" || key === "template") [x, y] = [x, y].map((rows) => [...rows].sort((r, s) => (r.id < s.id ? -1 : 1)));
    assert.ok(JSON.stringify(x) === JSON.stringify(y), `${key} differs after the import`);
  }
}

/** Back to the project list, leaving without a note when asked. */
async function closeNovel(s) {
  const question = `[role=dialog][aria-label="Co dalej następnym razem?"]`;
  await s.click(".project-name-button");
  await clickText(s, ".project-menu .menu-item", "Zamknij powieść (lista projektów)");
  await s.waitFor("the project list", async () => {
    if (await has(s, question)) await clickText(s, `${question} button`, "Zamknij bez notatki");
    return has(s, ".project-item");
  });
}

/** Imports the file from the list; the new project file beside the others. */
async function importFile(t, s, file, title) {
  const before = projectFolder(t.folders.data);
  await importJsonFile(s, file, title);
  const added = projectFolder(t.folders.data).filter((f) => f.endsWith(".kalamo") && !before.includes(f));
  assert.equal(added.length, 1, added.join(", "));
  return join(t.folders.data, "projekty", added[0]);
}

/** Exports the open novel from the dialog to path. */
async function exportJson(s, path) {
  await openExportDialog(s);
  await exportTo(s, "Cały projekt (JSON)", path);
  await clickText(s, ".export-dialog button", "Zamknij");
  await s.waitFor("the export dialog to close", async () => !(await has(s, ".export-dialog")));
}

export const journeys = {
  async "“Noc” as one JSON file: proposed name, every table in order, nested documents, texts kept as texts"(t) {
    const s = await t.app();
    const out = tempFolder("kalamo-json-");
    try {
      await createNovel(s, "Noc");
      await editorReady(s);
      await typeKeys(s, "Noc w Łodzi.");
      await saved(s);
      const [scene] = await hostCall(s, "db_query", { sql: "SELECT id, parent_id FROM node WHERE kind = 'scene'" });
      await hostCall(s, "db_exec", { statements: otherRows(scene.id, scene.parent_id, Date.now()) });
      const counts = await hostCall(s, "db_query", { sql: TABLES.map((n) => `SELECT ${q(n)} AS t, count(*) AS n FROM ${n}`).join(" UNION ALL ") });
      assert.deepEqual(counts.filter((c) => c.n === 0), [], "a table without rows");

      await openExportDialog(s);
      await recordSaveDialogs(s);
      await chooseInDialog(s, "Cały projekt (JSON)");
      assert.ok((await exportDialogText(s)).includes("Wszystkie dane projektu w otwartym formacie — archiwum niezależne od Kalamo."));
      assert.ok(!(await exportDialogText(s)).includes("Zakres"));
      await t.shot(s, "dialog-json");
      const path = join(out, "Noc.json");
      await clickExport(s);
      await answerSaveDialog(s, path);
      await s.waitFor(`“Zapisano: ${path}”`, async () => {
        const text = await exportDialogText(s);
        if (text.includes("Nie udało się")) throw new Error(text);
        return text.includes(`Zapisano: ${path}`);
      }, 60000);
      assert.deepEqual(await saveDialogs(s), [{ defaultPath: "Noc.json", filters: [{ name: "Cały projekt (JSON)", extensions: ["json"] }] }]);

      const seen = check(path);
      assert.ok(seen.nested >= 10, JSON.stringify(seen));
      assert.deepEqual(seen.jsonText, {
        ai_comment: ["body", "refs"],
        ai_message: ["content"],
        canon_fact: ["subjects"],
        entity: ["body"],
        node: ["summary"],
        work_session: ["scenes"],
      }, JSON.stringify(seen.jsonText));
      const file = JSON.parse(readFileSync(path, "utf8"));
      assert.equal(file.world_map[0].image, MAP_IMAGE);
      assert.equal(file.scene_text[0].plain, "Noc w Łodzi.");
      assert.equal(file.scene_text[0].doc.type, "doc");

      // Read back as a new novel: the same rows under the same ids.
      await clickText(s, ".export-dialog button", "Zamknij");
      await s.waitFor("the export dialog to close", async () => !(await has(s, ".export-dialog")));
      await closeNovel(s);
      const [source] = projectFolder(t.folders.data).filter((f) => f.endsWith(".kalamo"));
      const copy = await importFile(t, s, path, "Noc (zaimportowana)");
      assertSameTables(join(t.folders.data, "projekty", source), copy);
      const again = join(out, "Noc-2.json");
      await exportJson(s, again);
      assertSameExport(path, again, "Noc");

      // The dialog after a JSON export, for the eye: its save dialog answered by
      // the page, as a closed native one leaves its place unpainted for a while.
      await openExportDialog(s);
      await skipSaveDialogs(s, join(out, "Noc-3.json"));
      await chooseInDialog(s, "Cały projekt (JSON)");
      await clickExport(s);
      await s.waitFor("“Zapisano:”", async () => (await exportDialogText(s)).includes(`Zapisano: ${join(out, "Noc-3.json")}`), 60000);
      await t.shot(s, "dialog-json-saved");
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },

  async "a long novel exported and imported: every table the same, the export again the same"(t) {
    const work = join(t.folders.root, "praca");
    mkdirSync(join(t.folders.data, "projekty"), { recursive: true });
    mkdirSync(work);
    // The generated long novel, put in the projects folder before the app starts.
    makeFixture("big", join(work, "big.kalamo"));
    const source = join(t.folders.data, "projekty", "01JDLUGAPOWIESC00000000000.kalamo");
    copyFileSync(join(work, "big.kalamo"), source);
    const name = fixtureName("big");

    const s = await t.app();
    // No welcome back over the window: the generated novel has work sessions.
    await s.run(`localStorage.setItem("kalamo.tourDone", "1");
      localStorage.setItem("kalamo.prefs", ${q(JSON.stringify({ greetOnOpen: false, askPlanOnClose: false }))}); return true;`);
    await s.cmd("POST", "/refresh", {});
    await openNovel(s, name);
    const path = join(work, "big.json");
    await exportJson(s, path);
    await closeNovel(s);
    const copy = await importFile(t, s, path, `${name} (zaimportowana)`);
    assertSameTables(source, copy);
    await exportJson(s, join(work, "big-2.json"));
    assertSameExport(path, join(work, "big-2.json"), name);
  },
};
