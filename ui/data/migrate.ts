// Brings the open project file to the current schema, and refuses files this
// program must not touch: one written by a newer version, or a database that
// is not a Kalamo project at all.
import { host } from "../host/api";
import { SCHEMA_VERSION, migrationStep } from "./migrations";

export const NOT_A_PROJECT = "Ten plik nie jest projektem Kalamo, więc nie został otwarty.";
export const EMPTY_FILE = "Ten plik jest pusty, więc nie jest projektem Kalamo i nie został otwarty.";

export function newerVersionMessage(version: number): string {
  return `Ten projekt został zapisany nowszą wersją Kalamo (schemat ${version}). Zaktualizuj aplikację, zanim go otworzysz.`;
}

/** A refusal to work on the open file; nothing was written into it. */
export class RefusedFileError extends Error {
  constructor(
    message: string,
    /** `foreign`: a database or file of another program; `empty`: a file with nothing in it; `newer`: a newer schema. */
    readonly kind: "foreign" | "empty" | "newer",
  ) {
    super(message);
  }
}

export interface FileShape {
  version: number;
  /** Names of the file's own tables (SQLite's internal ones excluded). */
  tables: string[];
}

export async function readFileShape(): Promise<FileShape> {
  const [versionRows, tableRows] = await Promise.all([
    host.query<{ user_version: number }>("PRAGMA user_version"),
    host.query<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
  ]);
  return { version: Number(versionRows[0]?.user_version ?? 0), tables: tableRows.map((r) => r.name) };
}

export interface MigrateOptions {
  /** Refuse a file without any table: opening must not turn a stray empty file into a project. */
  refuseEmpty?: boolean;
}

/**
 * Runs the migration steps the open file has not had, each as one script with
 * its new version number, after a backup of an existing project. Rejects with
 * the host's text when a backup or a step fails; the steps done stay done.
 */
export async function migrateSchema(options: MigrateOptions = {}): Promise<void> {
  const { version, tables } = await readFileShape();
  // Another program's database: running our scripts on it would write our
  // tables into it.
  if (tables.length > 0 && !tables.includes("meta")) throw new RefusedFileError(NOT_A_PROJECT, "foreign");
  if (tables.length === 0 && version !== 0) throw new RefusedFileError(NOT_A_PROJECT, "foreign");
  if (tables.length === 0 && options.refuseEmpty) throw new RefusedFileError(EMPTY_FILE, "empty");
  if (version > SCHEMA_VERSION) throw new RefusedFileError(newerVersionMessage(version), "newer");
  if (version === SCHEMA_VERSION) return;
  if (version > 0) await host.backupNow(`przed-migracja-${version}`);
  for (let next = version + 1; next <= SCHEMA_VERSION; next++) {
    await host.script(migrationStep(next));
  }
}
