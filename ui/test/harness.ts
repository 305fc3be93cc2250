// Tests run the data layer against the real host: a kalamo-harness process
// with its own fresh data folder, and an in-memory store for local storage.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { afterEach, beforeEach } from "vitest";
import { startHarness, type Harness } from "../host/harness_transport";
import { setTransport, type Transport } from "../host/transport";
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

// The credential store is one for the whole machine, while test files run
// side by side: each test host keeps its secrets under names of its own, as
// it keeps its files in a folder of its own, so one file removing the API key
// never takes it from a call running in another.
function ownSecrets(transport: Transport, suffix: string): Transport {
  return (cmd, args) =>
    cmd.startsWith("secret_") && typeof args.name === "string"
      ? transport(cmd, { ...args, name: `${args.name}@${suffix}` })
      : transport(cmd, args);
}

export function startTestHost(): TestHost {
  const dataDir = mkdtempSync(join(tmpdir(), "kalamo-ui-"));
  const harness: Harness = startHarness({ KALAMO_DATA_DIR: dataDir });
  setTransport(ownSecrets(harness.transport, basename(dataDir)));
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
