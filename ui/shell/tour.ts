// The first-run tour: four steps, some of which first arrange the window.
import { getState, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { tryReadLocal, writeLocal } from "../data/local_store";
import { setPrefs } from "../data/prefs";
import { flushAll } from "../data/save_queue";

export const TOUR_DONE_KEY = "kalamo.tourDone";
/** The tour (or the welcome-back summary) comes this long after the main window first shows. */
export const TOUR_DELAY_MS = 600;

export type TourTarget = "centre" | "tabs" | null;

export interface TourStep {
  target: TourTarget;
  title: string;
  text: string;
  /** Arranges the window before the step shows. */
  prepare?: () => void;
}

function showText(panels: boolean): void {
  setState({ view: "tekst", showTrash: false });
  if (panels) setPrefs({ showLeft: true, showRight: true, focus: false });
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    target: null,
    title: "Witaj w Kalamo!",
    text: "W dwie minuty pokażę Ci, co gdzie jest. Możesz przerwać w każdej chwili — samouczek uruchomisz ponownie z menu pod tytułem powieści (albo klawiszem F1 → Pomoc).",
    prepare: () => showText(true),
  },
  {
    target: "centre",
    title: "Tu piszesz",
    text: "Wszystko zapisuje się samo. Zaznacz tekst, a pojawi się pasek: pogrubienie, kursywa, cytat i 💬 — Twoja uwaga na marginesie. Wpisz [[ i kilka liter, żeby wstawić odnośnik do postaci albo miejsca.",
    prepare: () => showText(false),
  },
  {
    target: "tabs",
    title: "Zakładki",
    text: "Plan — karty scen, konspekt, wątki, schematy fabuły i oś czasu. Postacie, Świat i Notatki — kartoteki (z mapą relacji i mapą świata). Spójność — kanon faktów i kontrola sprzeczności.",
  },
  {
    target: null,
    title: "Gotowe!",
    text: "To wszystko na początek. Pomoc z opisem funkcji i skrótami klawiszowymi otworzysz klawiszem F1. Miłego pisania!",
  },
];

/** Arranges the window for a step; a step that changes the view first writes pending saves. */
export async function prepareStep(step: TourStep): Promise<void> {
  if (!step.prepare) return;
  try {
    await flushAll();
    step.prepare();
  } catch (error) {
    reportError(error);
  }
}

/** Due while a novel is open and the tour was never finished or skipped; an unreadable store counts as not due. */
export function tourDue(): boolean {
  return getState().project !== null && tryReadLocal(TOUR_DONE_KEY) === null;
}

export function openTour(): void {
  setState({ tourOpen: true, helpOpen: false });
}

/** Finishing or skipping: never again by itself. */
export function endTour(): void {
  writeLocal(TOUR_DONE_KEY, "1");
  setState({ tourOpen: false });
}

export type TourKeyAction = "end" | "next" | "back" | null;

export function tourKeyAction(key: string): TourKeyAction {
  if (key === "Escape") return "end";
  if (key === "ArrowRight" || key === "Enter") return "next";
  if (key === "ArrowLeft") return "back";
  return null;
}
