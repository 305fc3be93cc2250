// "dziś" belongs to one day: at local midnight the figure drops to 0 even
// when the author saves nothing after it.
import { now } from "../data/ids";
import { rollTodayWords, untilMidnight } from "../data/today_words";

/** Starts the midnight timer; returns the function that stops it. */
export function startMidnightRoll(): () => void {
  let timer: ReturnType<typeof setTimeout>;
  const arm = () => {
    // A second past midnight: a timer that fires a little early still lands on the new day.
    timer = setTimeout(() => {
      rollTodayWords();
      arm();
    }, untilMidnight(now()) + 1000);
  };
  arm();
  return () => clearTimeout(timer);
}
