// The step both export soaks repeat: start the open dialog's export, then
// kill the app. The first cycle lets the export finish, which gives the later
// cycles an earlier file and the span their kill falls into at random.
import { setTimeout as sleep } from "node:timers/promises";
import { appPid } from "../app_driver.mjs";
import { clickExport, exportDialogText } from "../export_helpers.mjs";

/** Exports and kills the app; returns the export's own time (learnt in cycle 0, passed on after). */
export async function exportThenKill(s, driver, { cycle, exportMs, rng }) {
  const started = Date.now();
  await clickExport(s);
  if (cycle === 0) {
    await s.waitFor("“Zapisano”", async () => (await exportDialogText(s)).includes("Zapisano:"), 120000);
    // The export's own time, from the path to the written file.
    exportMs = Math.round(await s.run(`return performance.getEntriesByName("kalamo:export")[0]?.duration ?? ${Date.now() - started};`));
  } else {
    await sleep(Math.floor(rng() * exportMs * 1.2));
  }
  process.kill(appPid(driver), "SIGKILL");
  await s.end().catch(() => undefined);
  driver.kill();
  return exportMs;
}
