// The host API: one asynchronous method per host command. Each rejects with
// the host's bare error text.
import { unpackRows, type PackedRows } from "./packed_rows";
import { invoke } from "./transport";

export interface ProjectRecord {
  path: string;
  name: string;
  modified: number;
}

export interface BackupRecord {
  path: string;
  file_name: string;
  created: string;
  reason: string;
  size: number;
}

/** A project of Manuskript as the host read it: texts by relative path with
 * "/" separators, made valid UTF-8; files skipped as binary or of a kind the
 * format does not use; texts that were read as Windows-1250. */
export interface ManuskriptFiles {
  files: Record<string, string>;
  unreadable: string[];
  recoded: string[];
}

/** A voice of the host's speech engine. */
export interface SpeechVoiceInfo {
  name: string;
  language: string;
}

export interface SpeakArgs {
  text: string;
  voice: string;
  rate: number;
  stop: boolean;
}

/**
 * What `speak` answers: the Polish voices for an empty text (`pending` while
 * the engine is still starting: a "voices" event follows), an utterance
 * number for a queued text, nothing for a stop.
 */
export interface SpeakAnswer {
  voices?: SpeechVoiceInfo[];
  pending?: boolean;
  utterance?: number;
}

export type SqlValue = null | boolean | number | string | unknown[] | Record<string, unknown>;
export type Row = Record<string, null | number | string>;

export interface Statement {
  sql: string;
  params?: SqlValue[];
}

// Bytes go over as base64 text: a file sent as an array of numbers took
// longer to stringify and parse than to build.
function base64Of(bytes: Uint8Array | number[]): string {
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  const CHUNK = 0x8000;
  const pieces: string[] = [];
  for (let i = 0; i < data.length; i += CHUNK) {
    pieces.push(String.fromCharCode.apply(null, data.subarray(i, i + CHUNK) as unknown as number[]));
  }
  return btoa(pieces.join(""));
}

export const host = {
  listProjects: () => invoke<ProjectRecord[]>("list_projects"),
  newProjectPath: (id: string) => invoke<string>("new_project_path", { id }),
  /** With schemaVersion, a file of a newer schema is refused before the host touches it. */
  openProject: (path: string, schemaVersion?: number) =>
    invoke<null>("open_project", schemaVersion === undefined ? { path } : { path, schemaVersion }),
  closeProject: () => invoke<null>("close_project"),
  removeProject: (path: string) => invoke<null>("remove_project", { path }),
  /** A new project under a name the list does not show, opened; published or discarded when built. */
  openNewHiddenProject: (id: string) => invoke<string>("open_new_hidden_project", { id }),
  publishProject: () => invoke<string>("publish_project"),
  discardProject: () => invoke<null>("discard_project"),
  query: async <T extends Row = Row>(sql: string, params: SqlValue[] = []) =>
    unpackRows<T>(await invoke<PackedRows>("db_query", { sql, params, packed: true })),
  exec: (statements: Statement[]) => invoke<null>("db_exec", { statements }),
  script: (script: string) => invoke<null>("db_script", { script }),
  backupNow: (reason: string) => invoke<string>("backup_now", { reason }),
  listBackups: (projectPath: string) => invoke<BackupRecord[]>("list_backups", { projectPath }),
  /** `schemaVersion`: the newest schema this program reads; a copy from a newer one is refused. */
  restoreBackup: (backupPath: string, schemaVersion?: number) =>
    invoke<null>("restore_backup", schemaVersion === undefined ? { backupPath } : { backupPath, schemaVersion }),
  writeTextFile: (path: string, content: string) => invoke<null>("write_text_file", { path, content }),
  writeBinaryFile: (path: string, bytes: Uint8Array | number[]) =>
    invoke<null>("write_binary_file", { path, content: base64Of(bytes) }),
  /** A file written in pieces: hidden beside `path` until committed, removed on abort. */
  fileStreamOpen: (path: string) => invoke<string>("file_stream_open", { path }),
  fileStreamAppend: (id: string, text: string) => invoke<null>("file_stream_append", { id, text }),
  /**
   * Rows of a table of the open project, after the rowid `after`, appended to a stream as
   * JSON.stringify(rows, null, 2) writes them inside an object's member; `nested` columns
   * hold stored JSON written as nested JSON. Goes on after `last` until `done`.
   */
  fileStreamAppendRows: (id: string, table: string, after: number | null, nested: readonly string[], continued: boolean) =>
    invoke<{ rows: number; last: number | null; done: boolean }>("file_stream_append_rows", { id, table, after, nested, continued }),
  fileStreamCommit: (id: string) => invoke<null>("file_stream_commit", { id }),
  fileStreamAbort: (id: string) => invoke<null>("file_stream_abort", { id }),
  emergencyBackup: () => invoke<string>("emergency_backup"),
  importProjectFile: (sourcePath: string, id: string) => invoke<string>("import_project_file", { sourcePath, id }),
  readStyleLibrary: () => invoke<string | null>("read_style_library"),
  writeStyleLibrary: (content: string) => invoke<null>("write_style_library", { content }),
  dataFolder: () => invoke<string>("data_folder"),
  readManuskript: (path: string) => invoke<ManuskriptFiles>("read_manuskript", { path }),
  /** Polish speech; an utterance's end comes later through window.__kalamoSpeechEvent. */
  speak: (args: SpeakArgs) => invoke<SpeakAnswer>("speak", { ...args }),
};

export type HostApi = typeof host;

export const secrets = {
  set: (name: string, value: string) => invoke<null>("secret_set", { name, value }),
  get: (name: string) => invoke<string | null>("secret_get", { name }),
  remove: (name: string) => invoke<null>("secret_delete", { name }),
};
