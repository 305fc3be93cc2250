import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { migrateSchema } from "../data/migrate";
import { host, type Statement } from "../host/api";
import { rejection, useTestHost } from "../test/harness";
import { exportProjectJson } from "./export_project_json";
import {
  BROKEN_JSON_TEXT,
  FOREIGN_FORMAT_TEXT,
  IMPORT_ORDER,
  importProjectJson,
  NEWER_FILE_TEXT,
  parentsFirst,
  seededTemplateIds,
} from "./import_project_json";

const current = useTestHost();

const DOC = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Łódź nocą" }] }] };

// A row in every table, with the values a round trip must carry exactly:
// REAL values that look whole, nulls, texts that are JSON but neither object
// nor array, a deleted seeded template, and a work session that stays behind.
const EVERY_TABLE: Statement[] = [
  { sql: "INSERT INTO meta (key, value) VALUES ('name', 'Noc'), ('created_at', '1700000000000')" },
  {
    sql: `INSERT INTO node (id, parent_id, kind, title, summary, sort_key, deleted_at, created_at, updated_at) VALUES
      ('n1', NULL, 'chapter', 'Rozdział', '', 'a0', NULL, 1, 2),
      ('n2', 'n1', 'scene', 'Łódź nocą', 'krótko', 'a0', NULL, 3, 4),
      ('n3', 'n1', 'scene', '', '', 'a1', 1767225600000, 5, 6)`,
  },
  { sql: "INSERT INTO scene (node_id, goal, status, chrono_key, pov) VALUES ('n2', 'Dotrzeć do Łodzi', 'szkic', 2.0, 'Anna'), ('n3', '', 'pomysl', NULL, '')" },
  { sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES ('n2', ?, 'Łódź nocą', 2, 9, 7)", params: [JSON.stringify(DOC)] },
  { sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES ('r1', 'n2', ?, 2, 'przed-podzialem', 8), ('r2', 'n2', '{uszkodzony', 0, '', 9)", params: [JSON.stringify(DOC)] },
  { sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES ('v1', 'n2', 'B', ?, 2, 'a0', 10, 11)", params: [JSON.stringify(DOC)] },
  { sql: "UPDATE template SET name = 'Miejsca' WHERE id = 't-lokacja'" },
  { sql: "DELETE FROM template WHERE id = 't-system'" },
  { sql: `INSERT INTO template (id, kind, name, fields, sort_key) VALUES ('t1', 'swiat', 'Statki', '[{"id":"bandera","label":"Bandera","type":"text"}]', 'a9')` },
  {
    sql: `INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, created_at, updated_at, body, body_plain, folder) VALUES
      ('e1', 'postac', 'Anna', '{"biografia":"Urodzona w Łodzi."}', 't-postac', '["główna"]', 'a0', 12, 13, ?, 'Łódź nocą', ''),
      ('e2', 'swiat', 'Łódź', 'null', 't-lokacja', '5', 'a1', 14, 15, NULL, '', 'Miasta')`,
    params: [JSON.stringify(DOC)],
  },
  { sql: `INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES ('l1', 'n2', 'e1', 'scena-postac', '{"rola":"narrator"}', 16)` },
  { sql: "INSERT INTO writing_log (day, words) VALUES ('2026-03-10', 120), ('2026-03-11', -4)" },
  { sql: "INSERT INTO plot_structure (id, name, template, created_at) VALUES ('p1', 'Trzy akty', 'trzy-akty', 17)" },
  { sql: "INSERT INTO plot_beat (id, structure_id, title, sort_key, position) VALUES ('b1', 'p1', 'Początek', 'a0', 0.25), ('b2', 'p1', 'Koniec', 'a1', NULL)" },
  { sql: `INSERT INTO canon_fact (id, text, kind, subjects, source_scene, created_at) VALUES ('f1', 'Anna ma 30 lat', 'postac', '["e1"]', 'n2', 18)` },
  { sql: "INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES ('n2', 'Streszczenie', 'abc', 19)" },
  { sql: "INSERT INTO world_map (id, name, image, created_at) VALUES ('w1', 'Mapa', 'data:image/jpeg;base64,AAAA', 20)" },
  { sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) VALUES ('k1', 'w1', 'e2', 0.5, 1.0)" },
  { sql: `INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at, refs) VALUES ('c1', 'n2', 'Łódź', 'styl', '{"w":"treści"}', 'open', 21, '["n3"]')` },
  { sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES ('m1', 'n2', 'user', 'Cześć', 22)" },
  { sql: "INSERT INTO ai_draft (id, scene_id, kind, instruction, text, kept, created_at) VALUES ('d1', 'n2', 'wspolautor', '', 'Szkic', 1, 23)" },
  { sql: "INSERT INTO ai_usage (id, at, task, model, input_tokens, output_tokens, cost_usd, ref_id) VALUES ('u1', 24, 'czat', 'model-a', 1200, 300, 0.0123, NULL)" },
  { sql: "INSERT INTO work_session (id, started_at, ended_at, words, scenes) VALUES ('s1', 25, 26, 10, '{}')" },
];

/** Every file in the projects folder, hidden ones and side files included. */
function projectFiles(): string[] {
  try {
    return readdirSync(join(current().dataDir, "projekty")).sort();
  } catch {
    return [];
  }
}

/** Every row of the imported tables as SQL literals, so 2 and 2.0 differ; `meta` name left out. */
async function dumpTables(): Promise<Record<string, string[]>> {
  const out: Record<string, string[]> = {};
  for (const table of [...IMPORT_ORDER, "work_session"]) {
    const columns = (await host.query<{ name: string }>(`PRAGMA table_info("${table}")`)).map((c) => c.name);
    const rows = await host.query<{ r: string }>(
      `SELECT ${columns.map((c) => `quote("${c}")`).join(" || ',' || ")} AS r FROM "${table}" ${
        table === "meta" ? "WHERE key <> 'name'" : ""
      } ORDER BY 1`,
    );
    out[table] = rows.map((row) => row.r);
  }
  return out;
}

async function nameOf(path: string): Promise<string | undefined> {
  return (await host.listProjects()).find((p) => p.path === path)?.name;
}

/** Imports and opens the result, which must be the only new file in the folder. */
async function imported(file: unknown): Promise<string> {
  const before = projectFiles();
  const path = await importProjectJson(typeof file === "string" ? file : JSON.stringify(file));
  expect(projectFiles()).toEqual([...before, path.slice(path.lastIndexOf("/") + 1)].sort());
  await host.openProject(path);
  return path;
}

const column = async (sql: string) => (await host.query(sql)).map((r) => Object.values(r)[0]);

describe("importing a whole-project JSON file", () => {
  it("gives back every table's rows with their ids and types, but no work sessions, under a new name", async () => {
    const original = await host.newProjectPath("01JORYGINAL000000000000000");
    await host.openProject(original);
    await migrateSchema();
    await host.exec(EVERY_TABLE);
    const expected = await dumpTables();
    const jsonPath = join(current().dataDir, "Noc.json");
    await exportProjectJson(jsonPath);
    await host.closeProject();

    const path = await imported(readFileSync(jsonPath, "utf8"));
    expect(path).not.toBe(original);
    expect(await nameOf(path)).toBe("Noc (zaimportowana)");
    expect(await dumpTables()).toEqual({ ...expected, work_session: [] });
    expect(await host.query("PRAGMA integrity_check")).toEqual([{ integrity_check: "ok" }]);
    expect(await host.query("PRAGMA foreign_key_check")).toEqual([]);
  });

  it("takes an older file: missing columns get their defaults, unknown ones are dropped, parents go first", async () => {
    await imported({
      format: "kalamo-projekt",
      schemaVersion: 5,
      meta: [{ key: "name", value: "Stara" }],
      node: [
        { id: "s1", parent_id: "c1", kind: "scene", title: "Scena", sort_key: "a0", created_at: 3, updated_at: 3, stary: 1 },
        { id: "c1", parent_id: null, kind: "chapter", sort_key: "a0", created_at: 1, updated_at: 1 },
      ],
      scene: [{ node_id: "s1", goal: "Cel", status: "szkic" }],
      scene_text: [{ scene_id: "s1", doc: DOC, plain: "Łódź nocą", words: 2, updated_at: 4 }],
      entity: [
        { id: "e1", kind: "postac", name: "Anna", fields: { wiek: "30" }, tags: ["a"], sort_key: "a0", created_at: 5, updated_at: 5 },
        { usunieta_kolumna: "nic z tego" },
      ],
      link: [{ id: "l1", from_id: "s1", to_id: "e1", type: "scena-postac", attrs: {}, created_at: 6 }],
      work_session: [{ id: "x", started_at: 1, ended_at: 2 }],
    });
    expect(await host.query("SELECT value FROM meta WHERE key = 'name'")).toEqual([{ value: "Stara (zaimportowana)" }]);
    expect(await host.query("SELECT id, parent_id, summary FROM node ORDER BY created_at")).toEqual([
      { id: "c1", parent_id: null, summary: "" },
      { id: "s1", parent_id: "c1", summary: "" },
    ]);
    expect(await host.query("SELECT goal, pov, variant_name, chrono_key FROM scene")).toEqual([
      { goal: "Cel", pov: "", variant_name: "", chrono_key: null },
    ]);
    expect(await host.query("SELECT doc, chars FROM scene_text")).toEqual([{ doc: JSON.stringify(DOC), chars: 0 }]);
    expect(await host.query("SELECT id, fields, tags, body, folder FROM entity")).toEqual([
      { id: "e1", fields: '{"wiek":"30"}', tags: '["a"]', body: null, folder: "" },
    ]);
    expect(await column("SELECT attrs FROM link")).toEqual(["{}"]);
    expect(await column("SELECT count(*) FROM work_session")).toEqual([0]);
  });

  it("skips rows that are not objects, keeps texts in JSON columns as texts and writes nested JSON as its text", async () => {
    await imported({
      format: "kalamo-projekt",
      meta: [null, "name", { key: "name", value: "Zbiór" }],
      entity: [
        7,
        null,
        [],
        { id: "e1", kind: "swiat", name: "A", fields: "null", tags: "5", sort_key: "a0", created_at: 1, updated_at: 1 },
        { id: "e2", kind: "swiat", name: "B", fields: { a: [1, { b: null }] }, tags: [], sort_key: "a1", created_at: 1, updated_at: 1 },
      ],
      writing_log: "nie tablica",
      nieznana_tabela: [{ id: 1 }],
    });
    expect(await host.query("SELECT id, fields, tags FROM entity ORDER BY id")).toEqual([
      { id: "e1", fields: "null", tags: "5" },
      { id: "e2", fields: '{"a":[1,{"b":null}]}', tags: "[]" },
    ]);
    expect(await column("SELECT value FROM meta WHERE key = 'name'")).toEqual(["Zbiór (zaimportowana)"]);
  });

  it.each([
    ["no meta member", {}, "Powieść (zaimportowana)"],
    ["a name that is not text", { meta: [{ key: "name", value: 5 }] }, "Powieść (zaimportowana)"],
    ["an empty name", { meta: [{ key: "name", value: "  " }] }, "Powieść (zaimportowana)"],
    ["the first of two names", { meta: [{ key: "name", value: "Pierwsza" }, { key: "name", value: "Druga" }] }, "Pierwsza (zaimportowana)"],
  ])("names the project with %s", async (_case, members, name) => {
    const path = await imported({ format: "kalamo-projekt", schemaVersion: 9, ...members });
    expect(await nameOf(path)).toBe(name);
  });

  const ALL_SEEDED = seededTemplateIds(9);

  it.each([
    ["a version-9 file without a seeded template", 9, ["t-postac"], ["t-postac"]],
    ["a version-4 file, before the thread template", 4, ["t-postac"], ["t-postac", "t-watek"]],
    ["a version-1 file, before any", 1, [], ALL_SEEDED],
    ["a file without a version", undefined, ["t-postac"], ALL_SEEDED],
    ["a file without a template member", 9, undefined, ALL_SEEDED],
  ])("keeps the seeded templates deleted in %s", async (_case, schemaVersion, inFile, kept) => {
    await imported({
      format: "kalamo-projekt",
      schemaVersion,
      ...(inFile && {
        template: inFile.map((id) => ({ id, kind: "postac", name: "Z pliku", fields: [], sort_key: "a0" })),
      }),
    });
    expect(await column("SELECT id FROM template ORDER BY id")).toEqual([...kept].sort());
  });

  const node = (id: string, parent: string | null) => ({
    id,
    parent_id: parent,
    kind: parent ? "scene" : "chapter",
    sort_key: "a0",
    created_at: 1,
    updated_at: 1,
  });

  it.each([
    ["text that is not JSON", "{", new RegExp(`^${BROKEN_JSON_TEXT}\n\\S`)],
    ["a file cut short", JSON.stringify({ format: "kalamo-projekt", node: [node("n1", null)] }).slice(0, 40), new RegExp(`^${BROKEN_JSON_TEXT}\n\\S`)],
    ["another program's JSON", JSON.stringify({ format: "inny-program", meta: [] }), FOREIGN_FORMAT_TEXT],
    ["JSON that is not an object", "[1, 2]", FOREIGN_FORMAT_TEXT],
    ["a file from a newer version", JSON.stringify({ format: "kalamo-projekt", schemaVersion: 10 }), NEWER_FILE_TEXT],
    ["a node whose parent is missing", JSON.stringify({ format: "kalamo-projekt", node: [node("n2", "brak")] }), /^FOREIGN KEY constraint failed — w zapytaniu: INSERT OR REPLACE INTO "node"/],
    ["nodes that are each other's parent", JSON.stringify({ format: "kalamo-projekt", node: [node("a", "b"), node("b", "a")] }), /^FOREIGN KEY constraint failed/],
    ["a row without a required column", JSON.stringify({ format: "kalamo-projekt", entity: [{ id: "e1", kind: "postac" }] }), /NOT NULL constraint failed: entity\./],
  ])("refuses %s and leaves the projects folder as it was", async (_case, text, message) => {
    const kept = await host.newProjectPath("01JISTNIEJACY0000000000000");
    await host.openProject(kept);
    await migrateSchema();
    await host.closeProject();
    const before = projectFiles();
    const error = await rejection(importProjectJson(text));
    if (typeof message === "string") expect(error).toBe(message);
    else expect(error).toMatch(message);
    expect(projectFiles()).toEqual(before);
    expect((await host.listProjects()).map((p) => p.path)).toEqual([kept]);
    expect(await rejection(host.query("SELECT 1"))).toBe("Żaden projekt nie jest otwarty");
  });
});

describe("parentsFirst", () => {
  const ids = (rows: unknown[]) => parentsFirst(rows).map((r) => r.id);

  it.each([
    ["children before parents", [{ id: "s", parent_id: "c" }, { id: "c", parent_id: "a" }, { id: "a", parent_id: null }], ["a", "c", "s"]],
    ["a parent outside the file", [{ id: "s", parent_id: "nie-ma" }, { id: "t", parent_id: "s" }], ["s", "t"]],
    ["a cycle", [{ id: "a", parent_id: "b" }, { id: "b", parent_id: "a" }, { id: "c", parent_id: "c" }], ["b", "a", "c"]],
    ["rows that are not objects", [null, 3, { id: "a" }, ["x"]], ["a"]],
  ])("orders %s, each row once", (_case, rows, order) => {
    expect(ids(rows)).toEqual(order);
  });

  it("walks a long chain without deep recursion", () => {
    const rows = Array.from({ length: 100_000 }, (_, i) => ({ id: `n${i}`, parent_id: i + 1 < 100_000 ? `n${i + 1}` : null }));
    const order = ids(rows);
    expect(order[0]).toBe("n99999");
    expect(order[99_999]).toBe("n0");
  });
});
