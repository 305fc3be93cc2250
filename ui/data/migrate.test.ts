import { copyFileSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { host, type Row } from "../host/api";
import { getState } from "./app_state";
import { migrateSchema, newerVersionMessage, NOT_A_PROJECT, EMPTY_FILE } from "./migrate";
import { migrationStep, SCHEMA_VERSION } from "./migrations";
import { openNovel } from "./session";
import { rejection, useTestHost } from "../test/harness";

const testHost = useTestHost();

// The schema of a current project file, one line per table: each column as
// "name TYPE", then "nn" (NOT NULL), "pk", and "=default" where it has them.
const SCHEMA: Record<string, string> = {
  meta: "key TEXT pk | value TEXT",
  node:
    "id TEXT pk | parent_id TEXT | kind TEXT nn | title TEXT nn ='' | summary TEXT nn ='' | sort_key TEXT nn | " +
    "deleted_at INTEGER | created_at INTEGER nn | updated_at INTEGER nn",
  scene:
    "node_id TEXT pk | goal TEXT nn ='' | conflict TEXT nn ='' | consequences TEXT nn ='' | notes TEXT nn ='' | " +
    "status TEXT nn ='pomysl' | chrono_key REAL | time_label TEXT nn ='' | variant_name TEXT nn ='' | pov TEXT nn =''",
  scene_text:
    "scene_id TEXT pk | doc TEXT nn | plain TEXT nn ='' | words INTEGER nn =0 | chars INTEGER nn =0 | updated_at INTEGER nn",
  scene_revision:
    "id TEXT pk | scene_id TEXT nn | doc TEXT nn | words INTEGER nn =0 | reason TEXT nn ='' | created_at INTEGER nn",
  entity:
    "id TEXT pk | kind TEXT nn | name TEXT nn ='' | fields TEXT nn ='{}' | template_id TEXT | tags TEXT nn ='[]' | " +
    "sort_key TEXT nn | deleted_at INTEGER | created_at INTEGER nn | updated_at INTEGER nn | body TEXT | " +
    "body_plain TEXT nn ='' | folder TEXT nn =''",
  template: "id TEXT pk | kind TEXT nn | name TEXT nn | fields TEXT nn ='[]' | sort_key TEXT nn ='a0'",
  link: "id TEXT pk | from_id TEXT nn | to_id TEXT nn | type TEXT nn | attrs TEXT nn ='{}' | created_at INTEGER nn",
  writing_log: "day TEXT pk | words INTEGER nn =0",
  ai_usage:
    "id TEXT pk | at INTEGER nn | task TEXT nn | model TEXT nn | input_tokens INTEGER nn =0 | output_tokens INTEGER nn =0 | " +
    "cache_read INTEGER nn =0 | cache_write INTEGER nn =0 | cost_usd REAL nn =0 | ref_id TEXT",
  ai_comment:
    "id TEXT pk | scene_id TEXT nn | quote TEXT nn | category TEXT nn | body TEXT nn | suggestion TEXT nn ='' | " +
    "status TEXT nn ='open' | created_at INTEGER nn | confidence TEXT nn ='' | refs TEXT nn ='[]'",
  ai_message: "id TEXT pk | thread_id TEXT nn | role TEXT nn | content TEXT nn | at INTEGER nn",
  plot_structure: "id TEXT pk | name TEXT nn | template TEXT nn ='' | created_at INTEGER nn",
  plot_beat:
    "id TEXT pk | structure_id TEXT nn | title TEXT nn ='' | description TEXT nn ='' | sort_key TEXT nn | position REAL",
  ai_draft:
    "id TEXT pk | scene_id TEXT nn | kind TEXT nn | instruction TEXT nn ='' | text TEXT nn | kept INTEGER nn =0 | created_at INTEGER nn",
  canon_fact:
    "id TEXT pk | text TEXT nn | kind TEXT nn ='inne' | subjects TEXT nn ='[]' | source_scene TEXT | valid_from TEXT | " +
    "valid_to TEXT | status TEXT nn ='confirmed' | origin TEXT nn ='author' | note TEXT nn ='' | created_at INTEGER nn",
  scene_summary: "scene_id TEXT pk | summary TEXT nn | source_hash TEXT nn | updated_at INTEGER nn",
  world_map: "id TEXT pk | name TEXT nn | image TEXT nn | created_at INTEGER nn",
  map_marker: "id TEXT pk | map_id TEXT nn | entity_id TEXT nn | x REAL nn | y REAL nn",
  scene_variant:
    "id TEXT pk | scene_id TEXT nn | name TEXT nn ='' | doc TEXT nn | words INTEGER nn =0 | sort_key TEXT nn | " +
    "created_at INTEGER nn | updated_at INTEGER nn",
  work_session:
    "id TEXT pk | started_at INTEGER nn | ended_at INTEGER nn | words INTEGER nn =0 | scenes TEXT nn ='{}' | " +
    "next_plan TEXT nn ='' | ai_recap TEXT nn =''",
};

const FOREIGN_KEYS = [
  "map_marker.map_id -> world_map.id",
  "node.parent_id -> node.id",
  "plot_beat.structure_id -> plot_structure.id",
  "scene.node_id -> node.id",
  "scene_revision.scene_id -> node.id",
  "scene_text.scene_id -> node.id",
  "scene_variant.scene_id -> node.id",
];

const INDEXES = [
  "ai_comment_scene on ai_comment(scene_id, status)",
  "ai_draft_scene on ai_draft(scene_id, created_at)",
  "ai_message_thread on ai_message(thread_id, at)",
  "ai_usage_at on ai_usage(at)",
  "entity_kind on entity(kind, sort_key)",
  "link_from on link(from_id, type)",
  "link_to on link(to_id, type)",
  "link_unique unique on link(from_id, to_id, type)",
  "node_parent on node(parent_id, sort_key)",
  "plot_beat_structure on plot_beat(structure_id, sort_key)",
  "scene_revision_scene on scene_revision(scene_id, created_at)",
  "scene_variant_scene on scene_variant(scene_id, sort_key)",
  "work_session_end on work_session(ended_at)",
];

// The seeded templates, written out from their field tables.
const text = (id: string, label: string) => ({ id, label, type: "text" });
const long = (id: string, label: string) => ({ id, label, type: "long" });
const select = (id: string, label: string, options: string[]) => ({ id, label, type: "select", options });
const SEEDS: [id: string, kind: string, name: string, sortKey: string, fields: object[]][] = [
  ["t-postac", "postac", "Postać", "a0", [
    text("pseudonimy", "Pseudonimy, przydomki"),
    select("status", "Status", ["żyje", "nie żyje", "zaginiona", "nieznany"]),
    text("rola", "Rola w historii"),
    long("wyglad", "Wygląd"),
    long("charakter", "Charakter i osobowość"),
    long("motywacje", "Motywacje i cele"),
    long("leki", "Lęki i słabości"),
    long("biografia", "Biografia"),
    long("wiedza", "Co wie (i czego nie wie)"),
    long("rozwoj", "Rozwój i przemiana"),
  ]],
  ["t-lokacja", "swiat", "Lokacje", "a0", [
    text("typ", "Rodzaj (kraj, miasto, budynek…)"),
    long("opis", "Wygląd i klimat"),
    long("znaczenie", "Znaczenie dla fabuły"),
  ]],
  ["t-organizacja", "swiat", "Organizacje i frakcje", "a1", [
    long("cele", "Cele"),
    long("struktura", "Struktura i przywódcy"),
    select("status", "Status", ["działa", "rozwiązana", "w ukryciu", "nieznany"]),
  ]],
  ["t-historia", "swiat", "Historia i wydarzenia", "a2", [
    text("kiedy", "Kiedy"),
    long("przebieg", "Przebieg"),
    long("skutki", "Skutki"),
  ]],
  ["t-system", "swiat", "Magia i technologia", "a3", [
    long("zasady", "Zasady działania"),
    long("ograniczenia", "Ograniczenia i koszty"),
  ]],
  ["t-kultura", "swiat", "Kultury i religie", "a4", [
    long("wierzenia", "Wierzenia i zwyczaje"),
    long("spoleczenstwo", "Społeczeństwo"),
  ]],
  ["t-przedmiot", "swiat", "Przedmioty", "a5", [
    long("opis", "Wygląd"),
    long("wlasciwosci", "Właściwości"),
    text("stan", "Gdzie jest / stan"),
  ]],
  ["t-notatka", "notatka", "Notatka", "a0", []],
  ["t-watek", "watek", "Wątek", "a0", [
    select("typ", "Rodzaj", ["główny", "poboczny", "romans", "tajemnica", "zapowiedź / obietnica", "rozwój postaci", "konflikt"]),
    select("status", "Stan", ["otwarty", "rozwija się", "rozwiązany", "porzucony"]),
    long("pytanie", "Jakie pytanie stawia czytelnikowi"),
    long("rozwiazanie", "Jak (i gdzie) ma się rozwiązać"),
  ]],
];

async function version(): Promise<number> {
  const rows = await host.query<{ user_version: number }>("PRAGMA user_version");
  return rows[0]!.user_version;
}

async function tableNames(): Promise<string[]> {
  const rows = await host.query<{ name: string }>(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
  );
  return rows.map((r) => r.name);
}

async function schemaOf(): Promise<Record<string, string>> {
  const out: Record<string, string> = {};
  for (const table of await tableNames()) {
    const cols = await host.query(`SELECT * FROM pragma_table_info('${table}') ORDER BY cid`);
    out[table] = cols
      .map((c) =>
        [`${c.name} ${c.type}`, c.notnull ? "nn" : "", c.pk ? "pk" : "", c.dflt_value != null ? `=${c.dflt_value}` : ""]
          .filter(Boolean)
          .join(" "),
      )
      .join(" | ");
  }
  return out;
}

async function foreignKeys(): Promise<string[]> {
  const out: string[] = [];
  for (const table of await tableNames()) {
    for (const fk of await host.query(`SELECT * FROM pragma_foreign_key_list('${table}')`)) {
      out.push(`${table}.${fk.from} -> ${fk.table}.${fk.to}`);
    }
  }
  return out.sort();
}

async function indexes(): Promise<string[]> {
  const rows = await host.query<{ name: string; tbl_name: string }>(
    "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name",
  );
  const out: string[] = [];
  for (const { name, tbl_name } of rows) {
    const cols = await host.query<{ name: string }>(`SELECT name FROM pragma_index_info('${name}') ORDER BY seqno`);
    const [info] = await host.query<{ unique: number }>(
      `SELECT "unique" FROM pragma_index_list('${tbl_name}') WHERE name = '${name}'`,
    );
    out.push(`${name}${info!.unique ? " unique" : ""} on ${tbl_name}(${cols.map((c) => c.name).join(", ")})`);
  }
  return out;
}

async function rowCounts(): Promise<Record<string, number>> {
  const out: Record<string, number> = {};
  for (const table of await tableNames()) {
    const [row] = await host.query<{ n: number }>(`SELECT count(*) AS n FROM ${table}`);
    out[table] = row!.n;
  }
  return out;
}

/** Reasons of the backups taken before migrating (the host's own opening and closing copies left out). */
async function migrationBackups(path: string): Promise<string[]> {
  return (await host.listBackups(path)).map((b) => b.reason).filter((r) => r.startsWith("przed-migracja")).sort();
}

// Real project files of the old versions, made once with the scripts as they
// were released (test/fixtures/make_old_projects.mjs), so that an edit to an
// old script shows here: today's later steps run on what the old ones wrote.
const OLD_PROJECTS = fileURLToPath(new URL("../test/fixtures/old_projects", import.meta.url));

/** A copy of the project file at `v` (1–8); at 9, the file at 8 with today's last step run on it. */
async function fileAtVersion(v: number, name = `wersja-${v}`): Promise<string> {
  const path = await host.newProjectPath(name);
  copyFileSync(join(OLD_PROJECTS, `schema-${Math.min(v, 8)}.kalamo`), path);
  if (v > 8) {
    await host.openProject(path);
    for (let step = 9; step <= v; step++) await host.script(migrationStep(step));
    await host.closeProject();
  }
  return path;
}

const sortedRows = (rows: Row[]) => rows.map((r) => JSON.stringify(r)).sort();

describe("migrateSchema", () => {
  it("builds a fresh file with the whole schema, the nine seed templates and nothing else, without a backup", async () => {
    const path = await host.newProjectPath("nowy");
    await host.openProject(path);
    await migrateSchema();

    expect(await version()).toBe(SCHEMA_VERSION);
    expect(SCHEMA_VERSION).toBe(9);
    expect(await schemaOf()).toEqual(SCHEMA);
    expect(await foreignKeys()).toEqual(FOREIGN_KEYS);
    expect(await indexes()).toEqual(INDEXES);
    const counts = await rowCounts();
    expect(Object.entries(counts).filter(([, n]) => n > 0)).toEqual([["template", 9]]);
    const templates = await host.query("SELECT id, kind, name, sort_key, fields FROM template ORDER BY rowid");
    expect(templates).toEqual(
      SEEDS.map(([id, kind, name, sort_key, fields]) => ({ fields: JSON.stringify(fields), id, kind, name, sort_key })),
    );
    expect(await migrationBackups(path)).toEqual([]);
  });

  it("enforces the node kinds and one link per ends and type", async () => {
    await host.openProject(await host.newProjectPath("reguly"));
    await migrateSchema();
    expect(await rejection(host.exec([{ sql: "INSERT INTO node (id, kind, sort_key, created_at, updated_at) VALUES ('x', 'book', 'a0', 1, 1)" }]))).toMatch(/CHECK constraint failed/);
    const link = { sql: "INSERT INTO link (id, from_id, to_id, type, created_at) VALUES (?, 'a', 'b', 'powiazanie', 1)" };
    await host.exec([{ ...link, params: ["L1"] }]);
    expect(await rejection(host.exec([{ ...link, params: ["L2"] }]))).toMatch(/UNIQUE constraint failed/);
  });

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("brings a file at version %i up to date, keeping its data, after a backup", async (v) => {
    const path = await fileAtVersion(v);
    await host.openProject(path);
    expect(await version()).toBe(v);
    const before = {
      nodes: await host.query("SELECT * FROM node"),
      texts: await host.query("SELECT * FROM scene_text"),
      revisions: await host.query("SELECT * FROM scene_revision"),
      links: await host.query("SELECT * FROM link"),
      meta: await host.query("SELECT * FROM meta"),
    };

    await migrateSchema();

    expect(await version()).toBe(9);
    expect(await schemaOf()).toEqual(SCHEMA);
    expect(await indexes()).toEqual(INDEXES);
    expect(await migrationBackups(path)).toEqual([`przed-migracja-${v}`]);
    expect(sortedRows(await host.query("SELECT * FROM node"))).toEqual(sortedRows(before.nodes));
    expect(await host.query("SELECT * FROM scene_text")).toEqual(before.texts);
    expect(await host.query("SELECT * FROM scene_revision")).toEqual(before.revisions);
    expect(await host.query("SELECT * FROM link")).toEqual(before.links);
    expect(sortedRows(await host.query("SELECT * FROM meta"))).toEqual(sortedRows(before.meta));
    expect(await host.query("SELECT goal, status, chrono_key, pov, variant_name FROM scene")).toEqual([
      { chrono_key: 2.5, goal: "ucieczka", pov: v >= 8 ? "Ola" : "", status: "szkic", variant_name: "" },
    ]);
    expect(await host.query("SELECT fields, tags, folder, body FROM entity")).toEqual([
      { body: null, fields: '{"values":{"rola":"bohaterka"}}', folder: "", tags: '["główna"]' },
    ]);
    // The author's own template keeps its place; the seeds are all there, t-watek once.
    const templates = await host.query<{ id: string }>("SELECT id FROM template ORDER BY id");
    expect(templates.map((t) => t.id)).toEqual(["T1", ...SEEDS.map(([id]) => id)].sort());
    const counts = await rowCounts();
    expect(counts.writing_log).toBe(v >= 3 ? 1 : 0);
    expect(counts.ai_comment).toBe(v >= 4 ? 1 : 0);
    expect(counts.canon_fact).toBe(v >= 6 ? 1 : 0);
    expect(counts.scene_variant).toBe(v >= 7 ? 1 : 0);
  });

  it("opens a current file without a step and without a backup", async () => {
    const path = await fileAtVersion(9);
    await host.openProject(path);
    await migrateSchema();
    expect(await version()).toBe(9);
    expect(await migrationBackups(path)).toEqual([]);
  });

  it("refuses a file of a newer version and leaves it as it was", async () => {
    const path = await fileAtVersion(9, "z-przyszlosci");
    await host.openProject(path);
    await host.script("CREATE TABLE future_thing (x TEXT); PRAGMA user_version = 10;");
    const counts = await rowCounts();

    expect(await rejection(migrateSchema())).toBe(
      "Ten projekt został zapisany nowszą wersją Kalamo (schemat 10). Zaktualizuj aplikację, zanim go otworzysz.",
    );
    expect(newerVersionMessage(10)).toContain("(schemat 10)");
    expect(await version()).toBe(10);
    expect(await rowCounts()).toEqual(counts);
    expect(await migrationBackups(path)).toEqual([]);
  });

  it("stops at version 1 when the file's duplicate links cannot take the unique index", async () => {
    const path = await host.newProjectPath("duplikaty");
    await host.openProject(path);
    await host.script(migrationStep(1));
    const link = "INSERT INTO link (id, from_id, to_id, type, created_at) VALUES (?, 'S1', 'E1', 'scena-postac', 1)";
    await host.exec([{ sql: link, params: ["L1"] }, { sql: link, params: ["L2"] }]);
    await host.closeProject();
    await host.openProject(path);

    expect(await rejection(migrateSchema())).toMatch(/^UNIQUE constraint failed: link\.from_id, link\.to_id, link\.type/);
    expect(await version()).toBe(1);
    expect(await rowCounts()).toEqual({ entity: 0, link: 2, meta: 0, node: 0, scene: 0, scene_revision: 0, scene_text: 0, template: 0 });
    expect(await schemaOf()).toMatchObject({ template: "id TEXT pk | kind TEXT nn | name TEXT nn | fields TEXT nn ='[]'" });
    expect(await migrationBackups(path)).toEqual(["przed-migracja-1"]);
  });
});

describe("opening a file that is not a Kalamo project", () => {
  type Maker = (path: string) => Promise<void>;
  const foreignDatabase =
    (userVersion: number): Maker =>
    async (path) => {
      await host.openProject(path);
      await host.script(
        `CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('cudze dane'); PRAGMA user_version = ${userVersion};`,
      );
      await host.closeProject();
    };
  const cases: [what: string, make: Maker, message: string][] = [
    ["another program's database", foreignDatabase(0), NOT_A_PROJECT],
    ["another program's database with a version of its own", foreignDatabase(3), NOT_A_PROJECT],
    ["a text file", async (path) => writeFileSync(path, "To nie jest baza danych, tylko tekst.\n".repeat(20)), NOT_A_PROJECT],
    ["an empty file", async (path) => writeFileSync(path, ""), EMPTY_FILE],
  ];

  it.each(cases)("refuses %s and leaves it byte for byte as it was", async (_, make, message) => {
    const path = join(testHost().dataDir, "obcy.kalamo");
    await make(path);
    const bytes = readFileSync(path);

    expect(await rejection(openNovel(path))).toBe(message);
    expect(getState().project).toBeNull();
    expect(await migrationBackups(path)).toEqual([]);
    expect(await rejection(host.query("SELECT 1"))).toBe("Żaden projekt nie jest otwarty");
    expect(readFileSync(path).equals(bytes)).toBe(true);
    expect(existsSync(path + "-wal")).toBe(false);
  });
});
