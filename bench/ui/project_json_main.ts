// node build/tools/project_json.mjs PROJECT.kalamo OUT.json
// Writes a project's whole-project JSON export, as the export dialog writes
// it, through a host of its own: the input of the import benchmark.
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { exportProjectJson } from "../../ui/exchange/export_project_json";
import { memoryStore, setLocalStore } from "../../ui/data/local_store";
import { host } from "../../ui/host/api";
import { startHarness } from "../../ui/host/harness_transport";
import { setTransport } from "../../ui/host/transport";

const [project, out] = process.argv.slice(2);
if (!project || !out) {
  console.error("usage: project_json.mjs PROJECT.kalamo OUT.json");
  process.exit(2);
}
const dataDir = mkdtempSync(join(tmpdir(), "kalamo-json-"));
const harness = startHarness({ KALAMO_DATA_DIR: dataDir });
setTransport(harness.transport);
setLocalStore(memoryStore());
try {
  await host.openProject(resolve(project));
  await exportProjectJson(resolve(out));
  console.log(`${resolve(out)}: ${(statSync(out).size / 2 ** 20).toFixed(1)} MB`);
} catch (error) {
  console.error(`project_json: ${error instanceof Error ? error.message : String(error)}`);
  process.exitCode = 1;
} finally {
  await harness.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
