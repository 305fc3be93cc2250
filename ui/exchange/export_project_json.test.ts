import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { migrateSchema } from "../data/migrate";
import { host, type Statement } from "../host/api";
import { rejection, useTestHost } from "../test/harness";
import { exportProjectJson, projectTables } from "./export_project_json";

const testHost = useTestHost();

afterEach(() => {
  vi.restoreAllMocks();
});

const DOC = JSON.stringify({
  type: "doc",
  content: [
    { type: "paragraph", content: [{ type: "text", text: "Zażółć „gęślą” jaźń 🌙", marks: [{ type: "italic" }] }] },
    { type: "paragraph" },
  ],
});

// Rows in every table, gaps in the rowids, and the values a file must carry
// exactly: texts that look like JSON outside the four nested columns, texts
// that are JSON but no object or array inside them, text that is no JSON at
// all, REAL values, nulls, an escaped lone surrogate in a stored document.
const ROWS: Statement[] = [
  { sql: "INSERT INTO meta (key, value) VALUES ('name', 'Noc'), ('opis', '{\"nie\": \"zagnieżdżony\"}')" },
  {
    sql: `INSERT INTO node (id, parent_id, kind, title, summary, sort_key, deleted_at, created_at, updated_at) VALUES
      ('n1', NULL, 'chapter', 'Rozdział „pierwszy”', '', 'a0', NULL, 1, 2),
      ('n2', 'n1', 'scene', 'Scena\tz tabulatorem', 'linia\ndruga', 'a0', NULL, 3, 4),
      ('n3', 'n1', 'scene', '', '', 'a1', 1767225600000, 5, 6),
      ('n4', 'n1', 'scene', 'Do usunięcia', '', 'a2', NULL, 7, 8)`,
  },
  { sql: "DELETE FROM node WHERE id = 'n4'" },
  {
    sql: `INSERT INTO scene (node_id, goal, status, chrono_key, pov) VALUES
      ('n2', 'Dotrzeć do Łodzi', 'szkic', 2.0, ''), ('n3', '', 'pomysl', 0.1, 'Anna')`,
  },
  {
    sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES ('n2', ?, 'Zażółć', 3, 20, 9), ('n3', ?, '', 0, 0, 10)",
    params: [DOC, '{"type":"doc","content":[{"type":"text","text":"\\ud800 samotny"}]}'],
  },
  {
    sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES ('r1', 'n2', ?, 3, 'przed-podzialem', 11), ('r2', 'n2', ?, 0, '', 12)",
    params: ["  " + DOC + "\n", "{uszkodzony"],
  },
  {
    sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES ('v1', 'n2', 'Wersja B', ?, 1, 'a0', 13, 14)",
    params: [DOC],
  },
  {
    sql: `INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, created_at, updated_at, body, body_plain, folder) VALUES
      ('e1', 'postac', 'Anna', '{"biografia":"Urodzona w Łodzi."}', 't-postac', '["główna","🌙"]', 'a0', 15, 16, ?, 'x', ''),
      ('e2', 'swiat', 'Łódź', 'null', 't-lokacja', '5', 'a1', 17, 18, NULL, '', 'Miasta'),
      ('e3', 'notatka', 'Notatka', '"tekst"', NULL, 'true', 'a2', 19, 20, '[]', '', '')`,
    params: [DOC],
  },
  {
    sql: `INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES
      ('l1', 'n2', 'e1', 'scena-postac', '{"rola":"narrator"}', 21), ('l2', 'n2', 'e2', 'scena-lokacja', '{}', 22)`,
  },
  { sql: "INSERT INTO writing_log (day, words) VALUES ('2026-03-10', 120), ('2026-03-11', -4)" },
  {
    sql: `INSERT INTO ai_usage (id, at, task, model, input_tokens, output_tokens, cost_usd, ref_id) VALUES
      ('u1', 23, 'komentarze', 'model-a', 1200, 300, 0.0123, NULL), ('u2', 24, 'czat', 'model-a', 1, 1, 1e-7, 'n2')`,
  },
  {
    sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at, refs) VALUES ('c1', 'n2', 'Zażółć', 'styl', '{\"json\": \"w treści\"}', 'open', 25, '[\"n3\"]')",
  },
  { sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES ('m1', 'n2', 'user', 'Cześć', 26), ('m2', 'n2', 'assistant', '[1,2]', 27)" },
  { sql: "INSERT INTO plot_structure (id, name, template, created_at) VALUES ('p1', 'Trzy akty', 'trzy-akty', 28)" },
  { sql: "INSERT INTO plot_beat (id, structure_id, title, sort_key, position) VALUES ('b1', 'p1', 'Początek', 'a0', 0.25), ('b2', 'p1', 'Koniec', 'a1', NULL)" },
  { sql: "INSERT INTO ai_draft (id, scene_id, kind, instruction, text, kept, created_at) VALUES ('d1', 'n2', 'wspolautor', '', 'Szkic', 1, 29)" },
  { sql: "INSERT INTO canon_fact (id, text, kind, subjects, source_scene, created_at) VALUES ('f1', 'Anna ma 30 lat', 'postac', '[\"e1\"]', 'n2', 30)" },
  { sql: "INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES ('n2', 'Streszczenie', 'abc', 31)" },
  { sql: "INSERT INTO world_map (id, name, image, created_at) VALUES ('w1', 'Mapa', 'data:image/png;base64,iVBORw0KGgo=', 32)" },
  { sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) VALUES ('k1', 'w1', 'e2', 0.5, 1.0)" },
  // work_session stays empty: an empty table is written as [].
];


// Stored texts of the nested columns as the program never writes them but a
// file may hold: every way the text can differ from what JSON.stringify
// gives back after JSON.parse, and texts that are no JSON object or array.
const NESTED_TEXTS = [
  '{"a":1}', "[1,2]", ' \n\t{"a":[]}\r\n', "{}", "[]", "null", "5", '"tekst"', "true", "{uszkodzony", '{"a":1} x', "",
  "\u00a0{}", "\ufeff{}",
  "[1.0, 1E2, -0, 1e400, -1e400, 1e-400, 0.1, 5e-324, 1e21, 1e-7, 123456789012345680000, 9007199254740993, 0.000001, 1.5e-7, 2.5e+3, -12.50, 0.30000000000000004]",
  '{"b":1,"2":2,"a":3,"1":4,"01":5,"4294967294":6,"4294967295":7,"-1":8,"__proto__":9}',
  '{"a":1,"b":2,"a":{"c":3},"2":4,"2":5}',
  '["\\u00e9\\/\\u2028\\b\\f\\n\\r\\t\\u0001\\u001F\\u007f\\"\\\\", "\\ud83d\\ude00", "\\ud800", "\\udc00x", "\\ud800\\u0041", "\\uDBFF\\uDFFF", "é 😀 \u2028"]',
  '[[[[{"a":[{}, [], [[]], {"b":{}}]}]]]]',
  '{"a":01}', "[1,]", '{"a" 1}', '["\t"]', "[1e]", "[-]", "[.5]", '{"a":1}}', "[tru]", '["\\x"]', '["\\u12"]', "[1 2]", '{"a":1,}',
];

async function openProject(statements: Statement[]): Promise<void> {
  await host.openProject(await host.newProjectPath("01JPROJEKTJSON0000000000AA"));
  await migrateSchema();
  await host.exec(statements);
}

/** What the file must be: the whole project read at once through the bridge and stringified at once. */
async function wholeProject(exportedAt: string): Promise<string> {
  const project: Record<string, unknown> = {
    format: "kalamo-projekt",
    schemaVersion: (await host.query("PRAGMA user_version"))[0].user_version,
    exportedAt,
  };
  for (const table of await projectTables()) {
    project[table] = (await host.query(`SELECT * FROM "${table.replaceAll('"', '""')}" ORDER BY rowid`)).map((row) => {
      const out: Record<string, unknown> = { ...row };
      for (const column of ["doc", "fields", "tags", "attrs"]) {
        const value = out[column];
        if (typeof value !== "string") continue;
        try {
          const parsed: unknown = JSON.parse(value);
          if (typeof parsed === "object" && parsed !== null) out[column] = parsed;
        } catch {
          // stays text
        }
      }
      return out;
    });
  }
  return JSON.stringify(project, null, 2);
}

const exportedAtOf = (text: string) => /"exportedAt": "([^"]*)"/.exec(text)?.[1] ?? "";

async function exported(path = join(testHost().dataDir, "Noc.json")): Promise<string> {
  await exportProjectJson(path);
  return readFileSync(path, "utf8");
}

describe("the whole-project JSON file", () => {
  it("is what stringifying the whole project gives, byte for byte", async () => {
    await openProject(ROWS);
    const text = await exported();
    expect(exportedAtOf(text)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(text).toBe(await wholeProject(exportedAtOf(text)));
    // Only the finished file is left in the folder.
    expect(readdirSync(testHost().dataDir).filter((n) => n !== "projekty")).toEqual(["Noc.json"]);
  });

  it("writes stored JSON, numbers, texts and names exactly as the web view's JSON would", async () => {
    await openProject([
      ...ROWS,
      ...NESTED_TEXTS.map((text, i) => ({
        sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES (?, 'n2', ?, 0, '', ?)",
        params: [`x${String(i).padStart(3, "0")}`, text, 100 + i],
      })),
      // Bytes that are no UTF-8, in a plain column and inside stored JSON.
      { sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES ('y1', 'n2', CAST(x'5B2243C3225D' AS TEXT), 0, CAST(x'41FF42' AS TEXT), 1)" },
      // Numbers at the edges of what the page reads exactly, and text with control characters.
      {
        sql: "INSERT INTO ai_usage (id, at, task, model, cost_usd) VALUES ('u3', 9007199254740993, ?, 'm', -0.0), ('u4', -5, 'x', 'm', 1e21), ('u5', 0, 'x', 'm', 5e-324)",
        params: ["a\u0001b\u001fc\u007f\"\\\u2028"],
      },
      // Tables the program does not know are written too: names that sort
      // before the program's own, odd column names, one without rows.
      { sql: 'CREATE TABLE "Dodatkowa ""tabela""" ("b" TEXT, "1" INTEGER, "a" REAL, "0" TEXT, "doc" TEXT, "x""y" TEXT)' },
      { sql: 'INSERT INTO "Dodatkowa ""tabela""" VALUES (\'b\', 1, 0.5, \'zero\', \'{"2":1,"1":2}\', \'cudzysłów\')' },
      { sql: "CREATE TABLE pusta (a TEXT)" },
    ]);
    const text = await exported();
    expect(text).toBe(await wholeProject(exportedAtOf(text)));
    expect(text).toContain('"pusta": [],');
    expect(text).toContain('"reason": "A\uFFFDB"'.replace("\\uFFFD", "\uFFFD"));
  });

  it("goes on over several writes of a table too large for one, and reports its rows", async () => {
    const big = "zażółć ".repeat(400_000);
    await openProject([
      ...ROWS,
      ...[1, 2, 3].map((n) => ({ sql: "INSERT INTO meta (key, value) VALUES (?, ?)", params: [`duzy${n}`, big + n] })),
    ]);
    const calls = vi.spyOn(host, "fileStreamAppendRows");
    const path = join(testHost().dataDir, "Noc.json");
    const progress: Array<[number, number]> = [];
    await exportProjectJson(path, ({ done, total }) => progress.push([done, total]));
    expect(calls.mock.calls.filter(([, table]) => table === "meta").length).toBeGreaterThan(1);
    const [rows] = await host.query<{ n: number }>(
      `SELECT ${(await projectTables()).map((t) => `(SELECT count(*) FROM "${t}")`).join(" + ")} AS n`,
    );
    expect(progress.at(-1)).toEqual([rows!.n, rows!.n]);
    expect(progress.every(([, total]) => total === rows!.n)).toBe(true);
    const text = readFileSync(path, "utf8");
    expect(text).toBe(await wholeProject(exportedAtOf(text)));
  });

  it("nests stored objects and arrays and keeps every other text as text", async () => {
    await openProject(ROWS);
    const text = await exported();
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual([
      "format", "schemaVersion", "exportedAt",
      "ai_comment", "ai_draft", "ai_message", "ai_usage", "canon_fact", "entity", "link", "map_marker", "meta", "node",
      "plot_beat", "plot_structure", "scene", "scene_revision", "scene_summary", "scene_text", "scene_variant", "template",
      "work_session", "world_map", "writing_log",
    ]);
    expect(file.format).toBe("kalamo-projekt");
    expect(file.schemaVersion).toBe(9);
    expect(text).toContain('"work_session": [],');
    expect(file.entity.map((e: Record<string, unknown>) => [e.fields, e.tags, e.body])).toEqual([
      [{ biografia: "Urodzona w Łodzi." }, ["główna", "🌙"], DOC],
      ["null", "5", null],
      ['"tekst"', "true", "[]"],
    ]);
    expect(file.scene_revision.map((r: { doc: unknown }) => r.doc)).toEqual([JSON.parse(DOC), "{uszkodzony"]);
    expect(file.ai_comment[0].body).toBe('{"json": "w treści"}');
    expect(file.ai_comment[0].refs).toBe('["n3"]');
    expect(file.canon_fact[0].subjects).toBe('["e1"]');
    expect(file.meta).toEqual([{ key: "name", value: "Noc" }, { key: "opis", value: '{"nie": "zagnieżdżony"}' }]);
    expect(file.scene.map((s: { chrono_key: number }) => s.chrono_key)).toEqual([2, 0.1]);
    expect(Object.keys(file.node[0])).toEqual(["created_at", "deleted_at", "id", "kind", "parent_id", "sort_key", "summary", "title", "updated_at"]);
    expect(file.node.map((n: { id: string }) => n.id)).toEqual(["n1", "n2", "n3"]);
    expect(text).toContain('"text": "\\ud800 samotny"');
  });

  it.each([
    ["a failed write", "No space left on device", "Nie udało się zapisać pliku „Noc.json”: brak miejsca na dysku. Plik docelowy nie został zmieniony."],
    ["a failed read of the rows", "database disk image is malformed", "Nie udało się zapisać pliku „Noc.json”: database disk image is malformed. Plik docelowy nie został zmieniony."],
  ])("after %s leaves the earlier file and nothing beside it", async (_, error, message) => {
    await openProject(ROWS);
    const folder = join(testHost().dataDir, "eksport");
    mkdirSync(folder);
    const path = join(folder, "Noc.json");
    writeFileSync(path, "wcześniejszy eksport");
    let calls = 0;
    const real = host.fileStreamAppendRows;
    vi.spyOn(host, "fileStreamAppendRows").mockImplementation((...args) => (++calls === 5 ? Promise.reject(error) : real(...args)));
    const abort = vi.spyOn(host, "fileStreamAbort");
    expect(await rejection(exportProjectJson(path))).toBe(message);
    expect(abort).toHaveBeenCalledTimes(1);
    expect(readdirSync(folder)).toEqual(["Noc.json"]);
    expect(readFileSync(path, "utf8")).toBe("wcześniejszy eksport");
  });

  it("says why when the project cannot be read, before any file is begun", async () => {
    await openProject(ROWS);
    const real = host.query;
    vi.spyOn(host, "query").mockImplementation((sql, params) => (sql.includes("count(*)") ? Promise.reject("disk I/O error") : real(sql, params)));
    const open = vi.spyOn(host, "fileStreamOpen");
    expect(await rejection(exportProjectJson(join(testHost().dataDir, "Noc.json")))).toBe("Nie udało się przygotować pliku JSON: disk I/O error");
    expect(open).not.toHaveBeenCalled();
  });

  it("says why when the file cannot be begun", async () => {
    await openProject(ROWS);
    const path = join(testHost().dataDir, "nie-ma", "Noc.json");
    expect(await rejection(exportProjectJson(path))).toBe(
      "Nie udało się zapisać pliku „Noc.json”: folder docelowy nie istnieje. Plik docelowy nie został zmieniony.",
    );
  });
});
