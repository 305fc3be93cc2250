// A generated novel written into a new project file, through a host of its
// own (kalamo-harness with a throw-away data folder).
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { resetAppState } from "../../ui/data/app_state";
import { memoryStore, setLocalStore } from "../../ui/data/local_store";
import { migrateSchema } from "../../ui/data/migrate";
import { host } from "../../ui/host/api";
import { startHarness, type Harness } from "../../ui/host/harness_transport";
import { setTransport } from "../../ui/host/transport";
import { writeNovel, type NovelSummary } from "./novel_fixture";
import type { NovelSizeName } from "./novel_sizes";

export interface FixtureResult {
  path: string;
  summary: NovelSummary;
  /** Wall time from starting the host to the file being whole, in milliseconds. */
  ms: number;
}

/** Writes the novel of `size` into `out`, which must not exist yet. */
export async function writeFixtureFile(size: NovelSizeName, out: string): Promise<FixtureResult> {
  const path = resolve(out);
  if (existsSync(path)) throw new Error(`${path} already exists; remove it or name another file`);
  const started = performance.now();
  const dataDir = mkdtempSync(join(tmpdir(), "kalamo-fixture-"));
  const harness = startHarness({ KALAMO_DATA_DIR: dataDir });
  setTransport(harness.transport);
  setLocalStore(memoryStore());
  try {
    await host.openProject(path);
    await migrateSchema();
    const summary = await writeNovel(size);
    // The host closes the file when it ends: the write-ahead log is folded
    // in and removed, so the project is one stand-alone file (and no closing
    // backup is taken into the throw-away folder).
    await harness.stop();
    if (existsSync(path + "-wal")) throw new Error(`${path}-wal was left behind`);
    return { path, summary, ms: performance.now() - started };
  } finally {
    await harness.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

/**
 * A host of its own with an empty data folder `work/host-{tag}` (or
 * `work/host`), set as the page's transport, with memory storage and a fresh
 * state: what a benchmark measures against.
 */
export function benchHost(work: string, tag?: string): { harness: Harness; dataDir: string } {
  const dataDir = join(work, tag === undefined ? "host" : `host-${tag}`);
  rmSync(dataDir, { recursive: true, force: true });
  mkdirSync(dataDir, { recursive: true });
  const harness = startHarness({ KALAMO_DATA_DIR: dataDir });
  setTransport(harness.transport);
  setLocalStore(memoryStore());
  resetAppState();
  return { harness, dataDir };
}
