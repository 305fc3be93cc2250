// Reading a whole-project JSON file back as a new project. The tables and
// their order are the program's own; the columns are those of the new file,
// so a file from an older schema fills what it has and leaves the rest to
// the defaults. Every value goes in as a bound parameter.
import { isPlainObject } from "../data/json_columns";
import { MIGRATIONS, SCHEMA_VERSION } from "../data/migrations";
import type { SqlValue } from "../host/api";
import { PROJECT_FORMAT } from "./export_project_json";
import { buildProject, quoteName, type SqlStatement } from "./project_build";

export const BROKEN_JSON_TEXT = "Ten plik jest uszkodzony albo niepełny — to nie jest poprawny JSON.";
export const FOREIGN_FORMAT_TEXT = "To nie jest plik projektu Kalamo (eksport „Cały projekt (JSON)”).";
export const NEWER_FILE_TEXT = "Ten plik pochodzi z nowszej wersji Kalamo. Zaktualizuj aplikację.";
export const UNNAMED_NOVEL = "Powieść";

/** Referenced tables before the tables whose rows refer to them: the new file enforces foreign keys. Work sessions stay behind. */
export const IMPORT_ORDER: readonly string[] = [
  "meta",
  "node",
  "scene",
  "scene_text",
  "scene_revision",
  "scene_variant",
  "template",
  "entity",
  "link",
  "writing_log",
  "plot_structure",
  "plot_beat",
  "canon_fact",
  "scene_summary",
  "world_map",
  "map_marker",
  "ai_comment",
  "ai_message",
  "ai_draft",
  "ai_usage",
];

/** Columns whose nested JSON goes back in as its text. */
const JSON_COLUMNS = new Set(["doc", "fields", "tags", "attrs", "subjects", "refs"]);

type FileRow = Record<string, unknown>;

/** The parsed file, refused before anything is created when it is not ours or is too new. */
export function readProjectFile(text: string): FileRow {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (error) {
    // The engine's own words follow ours, on a line of their own: they say
    // where the file breaks off.
    throw new Error(`${BROKEN_JSON_TEXT}\n${error instanceof Error ? error.message : String(error)}`);
  }
  if (!isPlainObject(data) || data.format !== PROJECT_FORMAT) throw new Error(FOREIGN_FORMAT_TEXT);
  if (typeof data.schemaVersion === "number" && data.schemaVersion > SCHEMA_VERSION) {
    throw new Error(NEWER_FILE_TEXT);
  }
  return data;
}

/** The novel's name in the file: the first `meta` row named `name`, when its value is text. */
export function importedName(data: FileRow): string {
  const meta = data.meta;
  if (Array.isArray(meta)) {
    const row: unknown = meta.find((r) => isPlainObject(r) && r.key === "name");
    if (isPlainObject(row) && typeof row.value === "string" && row.value.trim() !== "") return row.value;
  }
  return UNNAMED_NOVEL;
}

/**
 * Node rows with every parent in the file before its children, each row once.
 * A row is marked before its parent is looked at, so a cycle of parents ends.
 */
export function parentsFirst(rows: readonly unknown[]): FileRow[] {
  const byId = new Map<string, FileRow>();
  for (const row of rows) {
    if (isPlainObject(row) && typeof row.id === "string" && !byId.has(row.id)) byId.set(row.id, row);
  }
  const placed = new Set<FileRow>();
  const out: FileRow[] = [];
  for (const row of rows) {
    if (!isPlainObject(row)) continue;
    const chain: FileRow[] = [];
    for (let r: FileRow | undefined = row; r && !placed.has(r); ) {
      placed.add(r);
      chain.push(r);
      r = typeof r.parent_id === "string" ? byId.get(r.parent_id) : undefined;
    }
    for (let i = chain.length - 1; i >= 0; i--) out.push(chain[i]);
  }
  return out;
}

/** The ids of the templates the migrations up to `version` seeded. */
export function seededTemplateIds(version: number): string[] {
  const ids: string[] = [];
  for (const script of MIGRATIONS.slice(0, Math.min(version, SCHEMA_VERSION))) {
    const insert = /INSERT INTO template[^;]*;/.exec(script);
    if (insert) for (const m of insert[0].matchAll(/\('(t-[^']+)'/g)) ids.push(m[1]);
  }
  return ids;
}

function rowStatements(table: string, rows: unknown[], columns: readonly string[]): SqlStatement[] {
  const known = new Set(columns);
  // Rows of one table mostly share their members: one SQL text per shape.
  const sqlByShape = new Map<string, string>();
  const out: SqlStatement[] = [];
  for (const row of table === "node" ? parentsFirst(rows) : rows) {
    if (!isPlainObject(row)) continue;
    const kept = Object.keys(row).filter((k) => known.has(k));
    if (kept.length === 0) continue;
    const shape = kept.join("\u0000");
    let sql = sqlByShape.get(shape);
    if (sql === undefined) {
      sql = `INSERT OR REPLACE INTO ${quoteName(table)} (${kept.map(quoteName).join(", ")}) VALUES (${kept
        .map(() => "?")
        .join(", ")})`;
      sqlByShape.set(shape, sql);
    }
    const params = kept.map((k) => {
      const value = row[k];
      if (JSON_COLUMNS.has(k) && typeof value === "object" && value !== null) return JSON.stringify(value);
      return value as SqlValue;
    });
    out.push({ sql, params });
  }
  return out;
}

/** The statements that fill a new project with the file's rows, in the import order. */
export async function importStatements(
  data: FileRow,
  columnsOf: (table: string) => Promise<string[]>,
  { release = false }: { release?: boolean } = {},
): Promise<SqlStatement[]> {
  const statements: SqlStatement[] = [];
  // Asked all at once: the host answers them in a row, without a round trip each.
  await Promise.all(IMPORT_ORDER.map((table) => columnsOf(table)));
  for (const table of IMPORT_ORDER) {
    const rows = data[table];
    if (!Array.isArray(rows)) continue;
    const columns = await columnsOf(table);
    if (columns.length === 0) continue;
    for (const s of rowStatements(table, rows, columns)) statements.push(s);
    // Templates the author deleted stay deleted: the new file's seeded ones
    // that the file's schema had too, but the file lacks, go again.
    if (table === "template" && typeof data.schemaVersion === "number" && data.schemaVersion >= 2) {
      const inFile = new Set(rows.map((r: unknown) => (isPlainObject(r) ? r.id : undefined)));
      for (const id of seededTemplateIds(data.schemaVersion)) {
        if (!inFile.has(id)) statements.push({ sql: "DELETE FROM template WHERE id = ?", params: [id] });
      }
    }
    // The rows are in the statements now, documents as text.
    if (release) delete data[table];
  }
  return statements;
}

/** The import's steps as one performance measure, which the benchmark reads in the web view. */
function noteTiming(started: number, detail: Record<string, number>): void {
  try {
    performance.clearMeasures("kalamo:import");
    performance.measure("kalamo:import", { start: started, end: performance.now(), detail });
  } catch {
    // A run-time without user timing measures nothing.
  }
}

/**
 * Makes a new project of a whole-project JSON file and answers its path; the
 * list is unchanged when it fails. Not async on purpose: once the text is
 * parsed nothing holds it, and the parsed tables go one by one as their
 * statements are made, so a long novel is not in memory three times over.
 */
export function importProjectJson(text: string): Promise<string> {
  const started = performance.now();
  let data: FileRow;
  try {
    data = readProjectFile(text);
  } catch (error) {
    return Promise.reject(error);
  }
  return importParsed(data, started, performance.now() - started);
}

async function importParsed(data: FileRow, started: number, parse: number): Promise<string> {
  let build = 0;
  const path = await buildProject(`${importedName(data)} (zaimportowana)`, async (columnsOf) => {
    const begun = performance.now();
    const statements = await importStatements(data, columnsOf, { release: true });
    build = performance.now() - begun;
    return statements;
  });
  noteTiming(started, { parse, build });
  return path;
}
