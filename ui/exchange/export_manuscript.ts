// Exporting the book, or a part of it, to one file: the sequence is read a
// chunk of scenes at a time, rendered entry by entry with a pause now and
// then for the page to answer, and written whole by the host, which writes
// beside the target and renames, so a failed write leaves the old file.
import { getState } from "../data/app_state";
import type { TreeNode } from "../data/records";
import { errorText } from "../data/errors";
import { host } from "../host/api";
import {
  cardNames,
  ExportError,
  makeYielder,
  planSequence,
  readSequence,
  type ExportOptions,
  type ReadTimes,
  type SequenceEntry,
} from "./export_sequence";
import { entryBlocks, joinFlat, plainStyle } from "./export_text";
import { markdownStyle } from "./export_markdown";

export type ManuscriptFormat = "docx" | "md" | "txt" | "epub";

export type ExportProgress = { step: "build"; done: number; total: number } | { step: "write" };

export interface ExportHooks {
  onProgress?: (progress: ExportProgress) => void;
  /** The author for an e-book; kept with the project for the next export. */
  author?: string;
}

/** Milliseconds of each step, for the benchmark. */
export interface ExportTimes {
  read: number;
  build: number;
  pack: number;
  write: number;
}

const FORMAT_NAMES: Record<ManuscriptFormat, string> = { docx: "DOCX", md: "Markdown", txt: "TXT", epub: "EPUB" };

// The host passes on the system's words, which are English unless the
// system speaks Polish.
const WRITE_REASONS: ReadonlyArray<[RegExp, string]> = [
  [/EACCES|EPERM|Permission denied|Operation not permitted|Brak dostępu|Operacja niedozwolona/i, "brak uprawnień do zapisu w tym miejscu"],
  [/ENOSPC|EDQUOT|No space left on device|Disk quota exceeded|Brak miejsca/i, "brak miejsca na dysku"],
  [/EROFS|Read-only file system|tylko do odczytu/i, "nośnik jest tylko do odczytu"],
  [/ENOENT|No such file or directory|Nie ma takiego pliku/i, "folder docelowy nie istnieje"],
  [/EFBIG|File too large|Plik za duży|Plik jest za duży/i, "plik jest za duży dla tego nośnika"],
];

export function writeReason(error: unknown): string {
  const text = errorText(error);
  return WRITE_REASONS.find(([pattern]) => pattern.test(text))?.[1] ?? text;
}

export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function writeFailureText(path: string, error: unknown): string {
  return `Nie udało się zapisać pliku „${fileNameOf(path)}”: ${writeReason(error)}. Plik docelowy nie został zmieniony.`;
}

export function buildFailureText(format: ManuscriptFormat, error: unknown): string {
  return `Nie udało się przygotować pliku ${FORMAT_NAMES[format]}: ${errorText(error)}`;
}

async function projectMeta(): Promise<Map<string, string>> {
  const rows = await host.query("SELECT key, value FROM meta WHERE key IN ('name', 'author', 'epub_id')");
  return new Map(rows.filter((r) => r.value != null).map((r) => [String(r.key), String(r.value)]));
}

interface Builder {
  add(entry: SequenceEntry): void;
  pack(): Promise<Uint8Array | string>;
}

async function builderFor(format: ManuscriptFormat, sceneTitles: boolean, meta: Map<string, string>, author: string | undefined): Promise<Builder> {
  if (format === "txt" || format === "md") {
    const style = format === "md" ? markdownStyle : plainStyle;
    const blocks: string[] = [];
    return { add: (entry) => blocks.push(...entryBlocks(entry, sceneTitles, style)), pack: async () => joinFlat(blocks) };
  }
  if (format === "docx") {
    const { DocxBody, packDocx } = await import("./export_docx");
    const body = new DocxBody(sceneTitles);
    return { add: (entry) => body.addEntry(entry), pack: () => packDocx(body, meta.get("name") ?? "") };
  }
  const { EpubBook, newBookId } = await import("./export_epub");
  let id = meta.get("epub_id");
  if (!id) {
    // The same id on every export, so a reader takes a new file for the same book.
    id = newBookId();
    await host.exec([{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES ('epub_id', ?)", params: [id] }]);
  }
  if (author !== undefined && author !== (meta.get("author") ?? "")) {
    await host.exec([{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES ('author', ?)", params: [author] }]);
  }
  const book = new EpubBook(sceneTitles);
  const bookId = id;
  return {
    add: (entry) => book.addEntry(entry),
    pack: async () => book.pack({ id: bookId, title: meta.get("name") ?? "", author: author ?? meta.get("author") ?? "", modified: new Date() }),
  };
}

/**
 * Builds the export sequence and writes the file. Rejects with the Polish
 * text of what failed; nothing is written unless the whole file was built.
 */
export async function exportManuscript(
  path: string,
  format: ManuscriptFormat,
  options: ExportOptions,
  titleOf: (node: TreeNode) => string,
  hooks: ExportHooks = {},
): Promise<ExportTimes> {
  const started = performance.now();
  const times: ExportTimes & ReadTimes = { read: 0, build: 0, pack: 0, write: 0 };
  const readStart = performance.now();
  const [meta, names] = await Promise.all([projectMeta(), cardNames()]);
  times.read += performance.now() - readStart;
  const plan = planSequence(getState().nodes, options.rootId, titleOf);

  let content: Uint8Array | string;
  try {
    const builder = await builderFor(format, options.sceneTitles, meta, hooks.author);
    const pause = makeYielder();
    let done = 0;
    for await (const entry of readSequence(plan, names, times)) {
      builder.add(entry);
      hooks.onProgress?.({ step: "build", done: ++done, total: plan.length });
      await pause();
    }
    times.build = performance.now() - started - times.read;
    hooks.onProgress?.({ step: "write" });
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    const packStart = performance.now();
    content = await builder.pack();
    times.pack = performance.now() - packStart;
  } catch (error) {
    if (error instanceof ExportError || format === "txt" || format === "md") throw error;
    throw new ExportError(buildFailureText(format, error));
  }

  const writeStart = performance.now();
  try {
    if (typeof content === "string") await host.writeTextFile(path, content);
    else await host.writeBinaryFile(path, content);
  } catch (error) {
    throw new ExportError(writeFailureText(path, error));
  }
  times.write = performance.now() - writeStart;
  noteExportTiming(started, times);
  return times;
}

/** The last export's steps as one performance measure, which the benchmark reads in the web view. */
function noteExportTiming(started: number, times: ExportTimes): void {
  try {
    performance.clearMeasures("kalamo:export");
    performance.measure("kalamo:export", { start: started, end: performance.now(), detail: { ...times } });
  } catch {
    // A run-time without user timing measures nothing.
  }
}
