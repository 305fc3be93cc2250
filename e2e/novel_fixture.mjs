// Generated novels for journeys and soak runs (bench/ui's generator, as
// `make fixture` writes them).
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

/** Writes the generated novel of the given size to file; the generator is built first unless it is newer than its sources. */
export function makeFixture(size, file) {
  const tool = join(root, "build/tools/fixture.mjs");
  const sources = readdirSync(join(root, "bench/ui")).map((f) => statSync(join(root, "bench/ui", f)).mtimeMs);
  if (existsSync(tool) && statSync(tool).mtimeMs > Math.max(...sources)) execFileSync("node", [tool, size, file], { stdio: "ignore" });
  else execFileSync(join(root, "scripts/fixture.sh"), [size, file], { stdio: "ignore" });
}

/** The name a generated novel has in the project list. */
export const fixtureName = (size) => `Kroniki Mglistej Doliny (${size})`;
