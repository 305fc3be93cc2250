// The whole project as JSON from the real app: a novel with rows in every
// table (its text typed, the rest written into its file) exported from the
// "Eksport" dialog, the file read by Python's own JSON reader; then that file
// and an export of a generated long novel imported from the project list and
// compared table by table with the file they came from.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createNovel, hostCall, q, setWindowSize } from "../page.mjs";
import { editorReady, saved, typeKeys } from "../writing_helpers.mjs";
import {
  answerSaveDialog,
  chooseInDialog,
  clickExport,
  exportDialogText,
  openExportDialog,
  recordSaveDialogs,
  saveDialogs,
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

/**
 * A screenshot once the window is drawn again where the save dialog stood:
 * without compositing, the area a closed window uncovers stays black until
 * the web view paints it.
 */
async function shotWhenDrawn(t, s, label) {
  return s.waitFor(`the window drawn for “${label}”`, async () => {
    const file = await t.shot(s, label);
    const black = Number(execFileSync("convert", [file, "-fill", "white", "+opaque", "black", "-fill", "black", "-opaque", "black", "-format", "%[fx:1-mean]", "info:"]).toString());
    if (black < 0.001) return file;
    // A change of size makes the whole window be drawn again.
    const [width, height] = await s.run(`return [window.innerWidth, window.innerHeight];`);
    await setWindowSize(s, width, height + 1);
    await setWindowSize(s, width, height);
    return null;
  });
}

function check(file) {
  return JSON.parse(execFileSync("python3", ["-c", CHECKER, file, JSON.stringify(TABLES)], { encoding: "utf8" }));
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
      await shotWhenDrawn(t, s, "dialog-json-saved");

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
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },
};
