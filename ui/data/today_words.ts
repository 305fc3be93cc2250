// The net words written today (`todayWords`) belong to one local day. The
// figure is read for the day on which the project was loaded; a save on a
// later day starts the count again from that save's delta instead of adding
// to yesterday's words.
import { appStore, getState, setState } from "./app_state";
import { now } from "./ids";
import { localDay } from "../doc/text_measures";

let dayOfFigure: string = localDay(now());

// Every load of a project sets a new `project` record together with the
// figure read for today.
appStore.subscribe((state, previous) => {
  if (state.project !== previous.project) dayOfFigure = localDay(now());
});

/** The state change that adds a save's delta, written at time t, to the day's figure. */
export function todayWordsAfter(delta: number, time: number): { todayWords: number } {
  const day = localDay(time);
  if (day !== dayOfFigure) {
    dayOfFigure = day;
    return { todayWords: delta };
  }
  return { todayWords: getState().todayWords + delta };
}

/** Adds a save's delta, written at time t, to the day's figure. */
export function addTodayWords(delta: number, time: number): void {
  setState(todayWordsAfter(delta, time));
}

/** At a new local day the figure starts from 0, whether or not anything is saved. */
export function rollTodayWords(time: number = now()): void {
  const day = localDay(time);
  if (day === dayOfFigure) return;
  dayOfFigure = day;
  setState({ todayWords: 0 });
}

/** Milliseconds from `time` to the next local midnight. */
export function untilMidnight(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime() - time;
}
