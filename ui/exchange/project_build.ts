// Building a whole new project from outside data (imports). The file is made
// under a hidden name, filled in one transaction and checked; only then does
// it get its own name and appear in the list. A failure at any step leaves
// nothing behind.
import { getState } from "../data/app_state";
import { newId } from "../data/ids";
import { migrateSchema } from "../data/migrate";
import { bumpProjectToken } from "../data/project_token";
import { host, type Statement } from "../host/api";

export type SqlStatement = Statement;

export const PROJECT_OPEN_TEXT = "Zamknij otwartą powieść, zanim zaimportujesz nową.";

/** Quotes a table or column name for SQL; names come from the program or from PRAGMA table_info, never from a file. */
export function quoteName(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

async function checkBuilt(): Promise<void> {
  const broken = await host.query<{ table: string; parent: string }>("PRAGMA foreign_key_check");
  if (broken.length > 0) {
    const { table, parent } = broken[0];
    throw new Error(`Dane są niespójne: wiersz tabeli „${table}” wskazuje na brakujący wiersz tabeli „${parent}”.`);
  }
  const integrity = await host.query<{ integrity_check: string }>("PRAGMA integrity_check");
  const verdict = integrity.map((r) => r.integrity_check).join("; ");
  if (verdict !== "ok") throw new Error(`Nowy projekt jest uszkodzony: ${verdict}`);
}

/** Builds a new project file hidden from the list: creates and opens it, migrates it (migrateSchema, which seeds templates), runs the statements `fill` returns plus the meta name statement in ONE db_exec batch, checks PRAGMA foreign_key_check is empty and integrity, then publishes it and returns its path (not opened in the UI — the caller opens it). On any failure the unfinished file is closed and deleted and the error rethrown; the list is unchanged. */
export async function buildProject(
  name: string,
  fill: (columnsOf: (table: string) => Promise<string[]>) => Promise<SqlStatement[]>,
): Promise<string> {
  // Only from the project list: opening the new file closes the open one.
  if (getState().project) throw new Error(PROJECT_OPEN_TEXT);
  bumpProjectToken();
  await host.openNewHiddenProject(newId());
  try {
    await migrateSchema();
    const columns = new Map<string, Promise<string[]>>();
    const columnsOf = (table: string): Promise<string[]> => {
      let known = columns.get(table);
      if (!known) {
        known = host
          .query<{ name: string }>(`PRAGMA table_info(${quoteName(table)})`)
          .then((rows) => rows.map((r) => r.name));
        columns.set(table, known);
      }
      return known;
    };
    const statements = await fill(columnsOf);
    statements.push({ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', ?)", params: [name] });
    await host.exec(statements);
    await checkBuilt();
    return await host.publishProject();
  } catch (error) {
    // The half-built file is not the author's: it goes without a trace. A
    // failure here is left to the next start, which removes such files.
    await host.discardProject().catch(() => undefined);
    throw error;
  } finally {
    bumpProjectToken();
  }
}
