// The whole project as one JSON file: every row of every table, with scene
// documents, card fields, tags and link attributes nested, byte for byte what
// JSON.stringify(project, null, 2) gives. A long novel's file runs to hundreds
// of megabytes, so it never exists as one text, and its rows do not cross the
// bridge: the page writes the frame (the head, each table's name and
// brackets) and the host writes each table's rows into the same stream, a
// few megabytes a call, as JSON.stringify would. The host keeps the file
// hidden beside the target and renames it over the target only once complete.
import { errorText } from "../data/errors";
import { host } from "../host/api";
import { ExportError } from "./export_sequence";
import { writeFailureText } from "./export_manuscript";

export const PROJECT_FORMAT = "kalamo-projekt";

/**
 * Columns whose text is stored JSON: an object or an array in them goes into
 * the file as JSON; any other text, JSON or not, stays text, so `"null"` or
 * `"5"` read back as the texts they were.
 */
export const NESTED_COLUMNS: readonly string[] = ["doc", "fields", "tags", "attrs"];

export interface JsonExportProgress {
  /** Rows written so far, of all rows of the project. */
  done: number;
  total: number;
}

/** Milliseconds of each step, for the benchmark: reading the tables and their sizes, and the host's writing of the rows. */
export interface JsonExportTimes {
  read: number;
  write: number;
}

const quoteName = (name: string) => `"${name.replaceAll('"', '""')}"`;

/** The tables of the open project in byte order of their names, SQLite's own left out. */
export async function projectTables(): Promise<string[]> {
  const rows = await host.query<{ name: string }>(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' ORDER BY name",
  );
  return rows.map((r) => r.name);
}

async function rowCounts(tables: string[]): Promise<number[]> {
  if (tables.length === 0) return [];
  const sql = tables.map((t) => `SELECT count(*) AS n FROM ${quoteName(t)}`).join(" UNION ALL ");
  const rows = await host.query<{ n: number }>(sql);
  return rows.map((r) => r.n);
}

export function readFailureText(error: unknown): string {
  return `Nie udało się przygotować pliku JSON: ${errorText(error)}`;
}

/**
 * Writes the open project to `path`. The caller writes pending saves first.
 * Rejects with the Polish text of what failed; the file at `path` is then as
 * it was and nothing is left beside it.
 */
export async function exportProjectJson(
  path: string,
  onProgress?: (progress: JsonExportProgress) => void,
): Promise<JsonExportTimes> {
  const started = performance.now();
  const times: JsonExportTimes = { read: 0, write: 0 };

  let tables: string[];
  let counts: number[];
  let version: unknown;
  try {
    tables = await projectTables();
    const [pragma, countRows] = await Promise.all([host.query("PRAGMA user_version"), rowCounts(tables)]);
    version = pragma[0]?.user_version ?? 0;
    counts = countRows;
  } catch (error) {
    throw new ExportError(readFailureText(error));
  }
  times.read += performance.now() - started;
  const total = counts.reduce((a, b) => a + b, 0);

  let id: string;
  try {
    id = await host.fileStreamOpen(path);
  } catch (error) {
    throw new ExportError(writeFailureText(path, error));
  }
  // Rows are read and written in one step of the host: a failure there is
  // told as a failed write, which is what the author can act on.
  const write = async <T>(step: () => Promise<T>): Promise<T> => {
    const stepStart = performance.now();
    try {
      return await step();
    } catch (error) {
      throw new ExportError(writeFailureText(path, error));
    } finally {
      times.write += performance.now() - stepStart;
    }
  };
  try {
    const head = { format: PROJECT_FORMAT, schemaVersion: version, exportedAt: new Date().toISOString() };
    let frame = JSON.stringify(head, null, 2).slice(0, -2);
    let done = 0;
    for (const table of tables) {
      frame += `,\n  ${JSON.stringify(table)}: [`;
      await write(() => host.fileStreamAppend(id, frame));
      let after: number | null = null;
      let rows = 0;
      for (;;) {
        const page = await write(() => host.fileStreamAppendRows(id, table, after, NESTED_COLUMNS, rows > 0));
        rows += page.rows;
        done += page.rows;
        onProgress?.({ done, total: Math.max(total, done) });
        if (page.done || page.last === null) break;
        after = page.last;
      }
      frame = rows > 0 ? "\n  ]" : "]";
    }
    await write(() => host.fileStreamAppend(id, frame + "\n}"));
    await write(() => host.fileStreamCommit(id));
  } catch (error) {
    await host.fileStreamAbort(id).catch(() => undefined);
    throw error instanceof ExportError ? error : new ExportError(writeFailureText(path, error));
  }
  noteTiming(started, times);
  return times;
}

/** The export's steps as one performance measure, which the benchmark reads in the web view. */
function noteTiming(started: number, times: JsonExportTimes): void {
  try {
    performance.clearMeasures("kalamo:export");
    performance.measure("kalamo:export", { start: started, end: performance.now(), detail: { ...times } });
  } catch {
    // A run-time without user timing measures nothing.
  }
}
