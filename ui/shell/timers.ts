// The copies made while a novel is open in the main window: a backup every 30
// minutes and an emergency file every 20 minutes, each after pending saves are
// written. Each start counts from zero.
import { reportError } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { host } from "../host/api";
import { emergencyStore, runEmergency } from "./emergency";

export const BACKUP_INTERVAL_MS = 1_800_000;
export const EMERGENCY_INTERVAL_MS = 1_200_000;
export const PERIODIC_REASON = "co-30-min";

export async function periodicBackup(): Promise<void> {
  try {
    await flushAll();
    await host.backupNow(PERIODIC_REASON);
  } catch (error) {
    reportError(error);
  }
}

/** Starts both timers; returns the function that stops them. */
export function startProjectTimers(): () => void {
  const backup = setInterval(() => void periodicBackup(), BACKUP_INTERVAL_MS);
  const emergency = setInterval(() => {
    // The previous run still going: this turn is skipped.
    if (!emergencyStore.getState().running) void runEmergency(false);
  }, EMERGENCY_INTERVAL_MS);
  return () => {
    clearInterval(backup);
    clearInterval(emergency);
  };
}
