// Tests run the data layer against the real host: a kalamo-harness process
// with its own fresh data folder, and an in-memory store for local storage.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach } from "vitest";
import { startHarness, type Harness } from "../host/harness_transport";
import { setTransport } from "../host/transport";
import { resetAppState } from "../data/app_state";
import { memoryStore, setLocalStore, type KeyValueStore } from "../data/local_store";
import { reloadAiSettings } from "../data/ai_settings";

export interface TestHost {
  /** The data folder the host works in (projects, backups, …). */
  dataDir: string;
  /** The stand-in for the web view's local storage. */
  local: KeyValueStore;
  stop(): Promise<void>;
}

export function startTestHost(): TestHost {
  const dataDir = mkdtempSync(join(tmpdir(), "kalamo-ui-"));
  const harness: Harness = startHarness({ KALAMO_DATA_DIR: dataDir });
  setTransport(harness.transport);
  const local = memoryStore();
  setLocalStore(local);
  resetAppState();
  reloadAiSettings();
  return {
    dataDir,
    local,
    async stop() {
      await harness.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** A fresh host for every test of the file; read `current()` inside a test. */
export function useTestHost(): () => TestHost {
  let host: TestHost | null = null;
  beforeEach(() => {
    host = startTestHost();
  });
  afterEach(async () => {
    await host?.stop();
    host = null;
  });
  return () => {
    if (!host) throw new Error("no test host outside a test");
    return host;
  };
}

/** The text a rejected host call or operation carries. */
export async function rejection(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  throw new Error("expected a failure, but the call succeeded");
}
