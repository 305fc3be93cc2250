// Benchmarks of the data layer through kalamo-harness, on generated novels:
// the generator's time per size, openNovel of big and series, the tree's
// reading order, chapter numbers and display titles over series, and
// countText over Polish prose. Prints medians.
//
//   node build/tools/data_bench.mjs WORK_DIR [ROUNDS]
import { rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { getState } from "../../ui/data/app_state";
import { migrateSchema } from "../../ui/data/migrate";
import type { TreeNode } from "../../ui/data/records";
import { loadNovel, openNovel } from "../../ui/data/session";
import { countText } from "../../ui/doc/text_measures";
import { chapterNumbers, displayTitle, scenesInOrder, type NodeMap } from "../../ui/data/tree_rules";
import { host } from "../../ui/host/api";
import { type Harness } from "../../ui/host/harness_transport";
import { checkLoadedFixture } from "./fixture_check";
import { benchHost, writeFixtureFile } from "./fixture_file";
import { NOVEL_SIZES, type NovelSizeName } from "./novel_sizes";
import { benchStart, line, median, timeRuns, verdict } from "./timing";

const { work, rounds } = benchStart("data_bench");

// 1. The generator, each size into its own file.
console.log("generated novels (one run each)");
const files = {} as Record<NovelSizeName, string>;
for (const size of Object.keys(NOVEL_SIZES) as NovelSizeName[]) {
  const { path, summary, ms } = await writeFixtureFile(size, join(work, `${size}.kalamo`));
  files[size] = path;
  const mb = statSync(path).size / 2 ** 20;
  const target = size === "series" ? { max: 120_000 } : undefined;
  console.log(
    line(`${size}: ${summary.scenes} scenes, ${summary.words} words, ${mb.toFixed(0)} MB`, ms, target),
  );
}

/** A host of its own for one measured open; ending it closes the file without a closing backup. */
function freshHost(tag: string): { harness: Harness; dataDir: string } {
  return benchHost(work, tag);
}

// The typical novel read back: everything in it is what the program computes.
{
  const { harness } = freshHost("check");
  await openNovel(files.typical);
  const { documents, problems } = await checkLoadedFixture();
  await harness.stop();
  if (problems.length > 0) {
    console.error(`typical does not hold what the program computes:\n  ${problems.slice(0, 20).join("\n  ")}`);
    process.exit(1);
  }
  console.log(`  typical read back: ${documents} documents, texts, counts, keys and anchors as the program computes them`);
}

// 2. openNovel: open (with its opening backup), migration check, loading.
const openTargets: Partial<Record<NovelSizeName, number>> = { big: 150, series: 500 };
for (const size of ["big", "series"] as const) {
  const total: number[] = [];
  const open: number[] = [];
  const check: number[] = [];
  const load: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const { harness, dataDir } = freshHost(size);
    // Warm the process and the page cache the same way for every round.
    await host.dataFolder();
    const t0 = performance.now();
    await openNovel(files[size]);
    total.push(performance.now() - t0);
    await harness.stop();
    // The same steps one by one, on a fresh host again.
    const again = freshHost(size);
    await host.dataFolder();
    const a = performance.now();
    await host.openProject(files[size]);
    const b = performance.now();
    await migrateSchema({ refuseEmpty: true });
    const c = performance.now();
    await loadNovel(files[size]);
    const d = performance.now();
    open.push(b - a);
    check.push(c - b);
    load.push(d - c);
    await again.harness.stop();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(again.dataDir, { recursive: true, force: true });
  }
  console.log(`openNovel of ${size}, ${(statSync(files[size]).size / 2 ** 20).toFixed(0)} MB (median of ${rounds})`);
  console.log(line("openNovel", median(total), { max: openTargets[size] }));
  console.log(line("  open_project (with the opening backup)", median(open)));
  console.log(line("  migration check", median(check)));
  console.log(line("  loading into the state", median(load)));
}

// 3. Reading order, chapter numbers and display titles over series. The
// state replaces its node map on every change, and what the tree derives is
// kept per map, so a fresh copy is what a change costs (cold); the same map
// again is what a re-render costs (warm).
{
  const { harness } = freshHost("tree");
  await openNovel(files.series);
  const nodes = getState().nodes;
  await harness.stop();
  const all = Object.values(nodes);
  const pass = (map: NodeMap) => {
    const order = scenesInOrder(map);
    const numbers = chapterNumbers(map);
    let chars = 0;
    for (const node of all as TreeNode[]) chars += displayTitle(node, map).length;
    return order.length + numbers.size + chars;
  };
  const cold = await timeRuns(rounds * 3, () => pass({ ...nodes }));
  const shared = { ...nodes };
  pass(shared);
  const warm = await timeRuns(rounds * 3, () => pass(shared));
  console.log(`tree of series: ${all.length} nodes (median of ${rounds * 3})`);
  console.log(line("scenesInOrder + chapterNumbers + displayTitle, new map", median(cold), { max: 20 }));
  console.log(line("the same, map seen before", median(warm)));
}

// 4. countText over the plain texts of series' scenes (trashed ones included).
{
  const { harness } = freshHost("count");
  await host.openProject(files.series);
  const texts = (await host.query<{ plain: string }>("SELECT plain FROM scene_text")).map((r) => r.plain);
  await harness.stop();
  const bytes = texts.reduce((n, t) => n + Buffer.byteLength(t, "utf8"), 0);
  const chars = texts.reduce((n, t) => n + t.length, 0);
  let words = 0;
  const runs = await timeRuns(rounds, () => {
    words = 0;
    for (const t of texts) words += countText(t).words;
  });
  const ms = median(runs);
  const mbPerSecond = bytes / 2 ** 20 / (ms / 1000);
  console.log(`countText over series' scene texts: ${texts.length} texts, ${(bytes / 2 ** 20).toFixed(1)} MB UTF-8, ${chars} UTF-16 units, ${words} words`);
  console.log(line("all texts once", ms));
  console.log(
    `  ${"throughput".padEnd(58)} ${mbPerSecond.toFixed(0).padStart(8)} MB/s  ${verdict(mbPerSecond, { min: 50, unit: "MB/s" })}`,
  );
}
rmSync(work, { recursive: true, force: true });
