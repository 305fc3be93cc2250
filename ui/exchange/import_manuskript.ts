// Importing a Manuskript project (".msk") as a new project: the host reads
// its files (from a zip or from the folder beside the marker), they are
// turned into rows here, and the project is built hidden and published only
// when whole.
import { host } from "../host/api";
import { convertManuskript } from "./manuskript_convert";
import type { ManuskriptReport } from "./manuskript_report";
import { buildProject } from "./project_build";

export interface ManuskriptImport {
  path: string;
  report: ManuskriptReport;
}

const fileNameOf = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export async function importManuskript(mskPath: string): Promise<ManuskriptImport> {
  const source = await host.readManuskript(mskPath);
  const converted = convertManuskript(source, fileNameOf(mskPath));
  const path = await buildProject(converted.name, async () => converted.statements);
  return { path, report: converted.report };
}
