import { readdirSync } from "node:fs";
import { basename, join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { getState } from "../data/app_state";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel } from "../data/session";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { emergencyStatus, emergencyStore, runEmergency } from "./emergency";
import { startProjectTimers } from "./timers";

// The author is promised an emergency file every 20 minutes and a backup every
// 30: written out here, so that a changed interval in the code shows.
const MIN = 60_000;
const EMERGENCY_EVERY = 20 * MIN;
const BACKUP_EVERY = 30 * MIN;

const testHost = useTestHost();

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
  discardPendingSaves();
});

/** Names of the copies of the open project in a folder of the data folder ("kopie" or "awaryjne"). */
function copies(folder: string): string[] {
  const stem = basename(getState().project!.path, ".kalamo");
  try {
    return readdirSync(join(testHost().dataDir, folder, stem));
  } catch {
    return [];
  }
}

/** Resolves when no emergency run is going. */
function emergencyIdle(): Promise<void> {
  return new Promise((resolve) => {
    if (!emergencyStore.getState().running) return resolve();
    const unsubscribe = emergencyStore.subscribe((s) => {
      if (!s.running) {
        unsubscribe();
        resolve();
      }
    });
  });
}

describe("copies while a novel is open", () => {
  it("makes an emergency file every 20 minutes and a backup every 30, each after pending saves", async () => {
    await createNovel("Zegar");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const backupNow = vi.spyOn(host, "backupNow");
    const emergency = vi.spyOn(host, "emergencyBackup");
    stop = startProjectTimers();
    const order: string[] = [];
    scheduleSave("k", () => void order.push(`saved, emergency calls: ${emergency.mock.calls.length}`), 3_600_000);

    await vi.advanceTimersByTimeAsync(EMERGENCY_EVERY - 1);
    expect(emergency).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await emergencyIdle();
    expect(order).toEqual(["saved, emergency calls: 0"]);
    expect(copies("awaryjne")).toEqual([expect.stringMatching(/__awaryjny-20-min\.kalamo$/)]);
    expect(getState().emergencyPath).toBe(await emergency.mock.results[0]!.value);
    expect(getState().emergencyAt).toEqual(expect.any(Number));

    await vi.advanceTimersByTimeAsync(BACKUP_EVERY - EMERGENCY_EVERY);
    await vi.waitUntil(() => backupNow.mock.calls.length === 1, { interval: 5 });
    expect(backupNow).toHaveBeenCalledWith("co-30-min");
    await backupNow.mock.results[0]!.value;
    expect(copies("kopie")).toEqual([expect.stringMatching(/__co-30-min\.kalamo$/)]);
  });

  it("skips a turn while the previous emergency run is still going, and stops with the window", async () => {
    await createNovel("Wolno");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    let finish: (path: string) => void = () => undefined;
    const emergency = vi.spyOn(host, "emergencyBackup").mockImplementation(() => new Promise((r) => (finish = r)));
    stop = startProjectTimers();
    await vi.advanceTimersByTimeAsync(EMERGENCY_EVERY);
    await vi.waitUntil(() => emergency.mock.calls.length === 1, { interval: 5 });
    await vi.advanceTimersByTimeAsync(EMERGENCY_EVERY);
    expect(emergency).toHaveBeenCalledTimes(1);
    // The menu's run joins the one going instead of starting a second.
    void runEmergency(true);
    expect(emergency).toHaveBeenCalledTimes(1);
    finish("/tmp/awaryjny.kalamo");
    await emergencyIdle();
    expect(getState().emergencyPath).toBe("/tmp/awaryjny.kalamo");

    stop();
    stop = null;
    await vi.advanceTimersByTimeAsync(2 * BACKUP_EVERY);
    expect(emergency).toHaveBeenCalledTimes(1);
  });

  it("counts from zero at each start", async () => {
    await createNovel("Od zera");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const emergency = vi.spyOn(host, "emergencyBackup").mockResolvedValue("/tmp/a.kalamo");
    stop = startProjectTimers();
    await vi.advanceTimersByTimeAsync(EMERGENCY_EVERY - 1000);
    stop();
    stop = startProjectTimers();
    await vi.advanceTimersByTimeAsync(EMERGENCY_EVERY - 1000);
    expect(emergency).not.toHaveBeenCalled();
  });

  it("shows a failure in the banner and no file", async () => {
    await createNovel("Błąd");
    await host.closeProject();
    await runEmergency(false);
    expect(getState().saveError).toBe("Żaden projekt nie jest otwarty");
    expect(getState().emergencyPath).toBeNull();
  });
});

describe("the emergency status", () => {
  it.each([
    [{ running: true, byHand: true }, null, "Tworzę plik awaryjny…"],
    [{ running: true, byHand: false }, null, "Plik awaryjny co 20 min"],
    [{ running: false, byHand: false }, null, "Plik awaryjny co 20 min"],
    [{ running: false, byHand: false }, new Date(2024, 2, 5, 9, 7).getTime(), "Plik awaryjny: 09:07"],
  ])("%j at %s: %s", (run, at, text) => {
    expect(emergencyStatus(run, at)).toBe(text);
  });
});
