// make fixture SIZE=typical|big|series OUT=path.kalamo
import { statSync } from "node:fs";
import { writeFixtureFile } from "./fixture_file";
import { isNovelSizeName, NOVEL_SIZES } from "./novel_sizes";

const [size, out] = process.argv.slice(2);
if (!size || !isNovelSizeName(size) || !out) {
  console.error(`usage: make fixture SIZE=${Object.keys(NOVEL_SIZES).join("|")} OUT=path.kalamo`);
  process.exit(2);
}
try {
  const { path, summary: s, ms } = await writeFixtureFile(size, out);
  const mb = statSync(path).size / 2 ** 20;
  console.log(`${path}: ${size}, ${mb.toFixed(1)} MB in ${(ms / 1000).toFixed(1)} s`);
  console.log(
    `  ${s.acts} acts, ${s.chapters} chapters, ${s.scenes} scenes (+${s.trashedScenes} in the trash), ` +
      `${s.words} words, ${s.chars} characters`,
  );
  console.log(`  ${s.cards} cards (+${s.trashedCards} in the trash), ${s.links} links, ${s.revisions} revisions`);
  console.log(`  rows: ${Object.entries(s.rows).map(([table, n]) => `${table} ${n}`).join(", ")}`);
} catch (error) {
  console.error(`fixture: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
