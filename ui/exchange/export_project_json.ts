// The whole project as one JSON file: every row of every table, with scene
// documents, card fields, tags and link attributes nested. A long novel's file
// runs to hundreds of megabytes, so it never exists as one text: tables are
// read a page at a time, each row is turned into its indented text alone, and
// the pieces go to the host in chunks, which it writes beside the target and
// renames over it only once the file is complete.
import { errorText } from "../data/errors";
import { host, type Row } from "../host/api";
import { ExportError, makeYielder } from "./export_sequence";
import { writeFailureText } from "./export_manuscript";

export const PROJECT_FORMAT = "kalamo-projekt";

/** Columns whose text is stored JSON and goes into the file as JSON. */
const NESTED_COLUMNS: ReadonlySet<string> = new Set(["doc", "fields", "tags", "attrs"]);

/** Rows read per query: enough to keep round trips few, few enough to keep one page small. */
export const PAGE_ROWS = 256;
/** Characters sent per append: the bridge's cost is per message, not per character. */
export const CHUNK_CHARS = 1 << 20;

export interface JsonExportProgress {
  /** Rows written so far, of all rows of the project. */
  done: number;
  total: number;
}

export interface JsonExportHooks {
  onProgress?: (progress: JsonExportProgress) => void;
  /** Rows per page and characters per chunk, for tests that need many of each. */
  pageRows?: number;
  chunkChars?: number;
}

/** Milliseconds of each step, for the benchmark. */
export interface JsonExportTimes {
  read: number;
  build: number;
  write: number;
}

/**
 * The stored text as nested JSON when it holds an object or an array; any
 * other text, JSON or not, stays text, so `"null"` or `"5"` read back as the
 * texts they were.
 */
export function nestedValue(text: string): unknown {
  if (!/^[ \t\r\n]*[[{]/.test(text)) return text;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? value : text;
  } catch {
    return text;
  }
}

/** A row as it stands in the file, its nested columns parsed. */
export function fileRow(row: Row): Record<string, unknown> {
  let out: Record<string, unknown> = row;
  for (const column of NESTED_COLUMNS) {
    const value = row[column];
    if (typeof value !== "string") continue;
    const nested = nestedValue(value);
    if (nested === value) continue;
    if (out === row) out = { ...row };
    out[column] = nested;
  }
  return out;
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

/** Marks a promise's failure as looked after; whoever awaits it later still gets it. */
function quiet<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => undefined);
  return promise;
}

/**
 * A table's rows in rowid order, a page at a time. Each page is bounded by
 * rowids taken before it is read, so a row written meanwhile is in one page
 * only, never in two or lost between them.
 */
async function* tablePages(table: string, pageRows: number, times: JsonExportTimes): AsyncGenerator<Row[]> {
  const name = quoteName(table);
  let after: number | null = null;
  for (;;) {
    const started = performance.now();
    let rows: Row[];
    let last: number | null;
    try {
      const bound: Array<{ r: number }> = await host.query<{ r: number }>(
        `SELECT rowid AS r FROM ${name}${after === null ? "" : " WHERE rowid > ?"} ORDER BY rowid LIMIT 1 OFFSET ?`,
        after === null ? [pageRows - 1] : [after, pageRows - 1],
      );
      last = bound.length > 0 ? bound[0].r : null;
      const where = [after === null ? null : "rowid > ?", last === null ? null : "rowid <= ?"].filter((w) => w !== null);
      rows = await host.query(
        `SELECT * FROM ${name}${where.length > 0 ? ` WHERE ${where.join(" AND ")}` : ""} ORDER BY rowid`,
        [after, last].filter((p) => p !== null),
      );
    } catch (error) {
      throw new ExportError(readFailureText(error));
    }
    times.read += performance.now() - started;
    if (rows.length > 0) yield rows;
    if (last === null) return;
    after = last;
  }
}

/** Reads the next page while the caller turns this one into text. */
async function* readAhead<T>(source: AsyncGenerator<T>): AsyncGenerator<T> {
  let next = quiet(source.next());
  for (;;) {
    const current = await next;
    if (current.done) return;
    next = quiet(source.next());
    yield current.value;
  }
}

/** Collects text and hands it on in chunks, one append in flight while the next chunk is built. */
class ChunkWriter {
  private parts: string[] = [];
  private size = 0;
  private writing: Promise<void> = Promise.resolve();

  constructor(
    private readonly id: string,
    private readonly path: string,
    private readonly chunkChars: number,
    private readonly times: JsonExportTimes,
  ) {}

  async add(text: string): Promise<void> {
    this.parts.push(text);
    this.size += text.length;
    if (this.size >= this.chunkChars) await this.flush();
  }

  async flush(): Promise<void> {
    await this.writing;
    if (this.size === 0) return;
    const chunk = this.parts.join("");
    this.parts = [];
    this.size = 0;
    const started = performance.now();
    this.writing = quiet(
      host.fileStreamAppend(this.id, chunk).then(
        () => {
          this.times.write += performance.now() - started;
        },
        (error: unknown) => {
          throw new ExportError(writeFailureText(this.path, error));
        },
      ),
    );
  }

  async finish(): Promise<void> {
    await this.flush();
    await this.writing;
  }

  /** Waits for the append in flight, whatever became of it. */
  settle(): Promise<unknown> {
    return this.writing.catch(() => undefined);
  }
}

const ROW_BREAK = "\n    ";

/**
 * Writes the open project to `path` as `JSON.stringify(project, null, 2)`
 * would, without ever holding the whole text. The caller writes pending
 * saves first. Rejects with the Polish text of what failed; the file at
 * `path` is then as it was.
 */
export async function exportProjectJson(path: string, hooks: JsonExportHooks = {}): Promise<JsonExportTimes> {
  const started = performance.now();
  const times: JsonExportTimes = { read: 0, build: 0, write: 0 };
  const pageRows = hooks.pageRows ?? PAGE_ROWS;
  const chunkChars = hooks.chunkChars ?? CHUNK_CHARS;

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
  const out = new ChunkWriter(id, path, chunkChars, times);
  const pause = makeYielder();
  try {
    const head = { format: PROJECT_FORMAT, schemaVersion: version, exportedAt: new Date().toISOString() };
    await out.add(JSON.stringify(head, null, 2).slice(0, -2));
    let done = 0;
    for (const table of tables) {
      await out.add(`,\n  ${JSON.stringify(table)}: [`);
      let first = true;
      for await (const rows of readAhead(tablePages(table, pageRows, times))) {
        const buildStart = performance.now();
        const pieces: string[] = [];
        for (const row of rows) {
          pieces.push(first ? ROW_BREAK : "," + ROW_BREAK, JSON.stringify(fileRow(row), null, 2).replaceAll("\n", ROW_BREAK));
          first = false;
        }
        times.build += performance.now() - buildStart;
        await out.add(pieces.join(""));
        done += rows.length;
        hooks.onProgress?.({ done, total: Math.max(total, done) });
        await pause();
      }
      await out.add(first ? "]" : "\n  ]");
    }
    await out.add("\n}");
    await out.finish();
    const commitStart = performance.now();
    try {
      await host.fileStreamCommit(id);
    } catch (error) {
      throw new ExportError(writeFailureText(path, error));
    }
    times.write += performance.now() - commitStart;
  } catch (error) {
    await out.settle();
    await host.fileStreamAbort(id).catch(() => undefined);
    throw error instanceof ExportError ? error : new ExportError(readFailureText(error));
  }
  noteTiming(started, times);
  return times;
}

export function readFailureText(error: unknown): string {
  return `Nie udało się przygotować pliku JSON: ${errorText(error)}`;
}

/** The export's steps as one performance measure, which the benchmark reads in the web view. */
function noteTiming(started: number, times: JsonExportTimes): void {
  try {
    performance.clearMeasures("kalamo:export");
    performance.measure("kalamo:export", { start: started, end: performance.now(), detail: { ...times, pack: 0 } });
  } catch {
    // A run-time without user timing measures nothing.
  }
}
