// The emergency file: a separate copy of the whole project, made every 20
// minutes and on request from the tools menu. Never two runs at once.
import { createStore } from "zustand/vanilla";
import { getState, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { now } from "../data/ids";
import { flushAll } from "../data/save_queue";
import { host } from "../host/api";

export interface EmergencyRun {
  /** A run is going (from the timer or from the menu). */
  running: boolean;
  /** The running one was started from the tools menu. */
  byHand: boolean;
}

export const emergencyStore = createStore<EmergencyRun>(() => ({ running: false, byHand: false }));

let current: Promise<void> | null = null;

async function emergencyStep(): Promise<void> {
  await flushAll();
  const project = getState().project;
  if (!project) return;
  const path = await host.emergencyBackup();
  // The file belongs to the project it was made of; another one may be open by now.
  if (getState().project?.path === project.path) setState({ emergencyPath: path, emergencyAt: now() });
}

/**
 * Writes pending saves, then a new emergency file, and shows where it went;
 * a failure goes to the error display. While a run is going, starting another
 * joins it instead.
 */
export function runEmergency(byHand: boolean): Promise<void> {
  if (current) return current;
  emergencyStore.setState({ running: true, byHand });
  current = emergencyStep()
    .catch(reportError)
    .finally(() => {
      current = null;
      emergencyStore.setState({ running: false, byHand: false });
    });
  return current;
}

/** The tooltip of the emergency status. */
export const EMERGENCY_HINT = "Osobny plik całego projektu, tworzony co 20 minut otwartej powieści.";

/** The toolbar's emergency status for the run going on and the last file made. */
export function emergencyStatus(run: EmergencyRun, emergencyAt: number | null): string {
  if (run.running && run.byHand) return "Tworzę plik awaryjny…";
  if (emergencyAt !== null) {
    const time = new Date(emergencyAt).toLocaleTimeString("pl-PL", { hour: "2-digit", minute: "2-digit" });
    return `Plik awaryjny: ${time}`;
  }
  return "Plik awaryjny co 20 min";
}
