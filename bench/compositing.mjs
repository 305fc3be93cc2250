// The drawing benchmarks run WebKit both ways: composited, as an author's
// desktop runs it, and in software (WEBKIT_DISABLE_COMPOSITING_MODE), where
// every scroll repaints. KALAMO_BENCH_COMPOSITING=on|off|both (both by default)
// picks the runs; the program itself is the same in each.

/** Frames drawn in software must still stay under this, whatever the composited target. */
export const SOFTWARE_FRAME_MS = 33;

export function compositingModes(choice = process.env.KALAMO_BENCH_COMPOSITING ?? "both") {
  const on = { name: "compositing on", compositing: true };
  const off = { name: "compositing off", compositing: false };
  if (choice === "on") return [on];
  if (choice === "off") return [off];
  if (choice === "both" || choice === "") return [on, off];
  throw new Error(`KALAMO_BENCH_COMPOSITING must be on, off or both, not ${choice}`);
}

/** A frame target in a mode: as given when composited, the software bound otherwise. */
export const frameTarget = (mode, target) => (mode.compositing ? target : Math.max(target, SOFTWARE_FRAME_MS));
