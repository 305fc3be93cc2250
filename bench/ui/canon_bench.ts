// Benchmark of canon validity over the generated series novel: every fact's
// validity at every scene of the book, as a whole-novel check needs it, with
// the scenes' chronological positions built once and each fact's start and
// end looked up once. The novel's own facts are
// joined by generated ones up to 2 000, with starts and ends spread over the
// book, some in the trash or gone. Prints medians.
//
//   node build/tools/canon_bench.mjs WORK_DIR [ROUNDS]
import { rmSync } from "node:fs";
import { join } from "node:path";
import { chronoPositions, factSpans, factValidity, validitiesAt } from "../../ui/data/canon";
import { getState } from "../../ui/data/app_state";
import type { CanonFact } from "../../ui/data/records";
import { openNovel } from "../../ui/data/session";
import { scenesInOrder } from "../../ui/data/tree_rules";
import { benchHost, writeFixtureFile } from "./fixture_file";
import { benchStart, line, median, timeRuns } from "./timing";

const FACTS = 2_000;

const { work, rounds } = benchStart("canon_bench");

const series = (await writeFixtureFile("series", join(work, "series.kalamo"))).path;
const { harness } = benchHost(work);
await openNovel(series);

const { nodes, scenes, canon } = getState();
const order = scenesInOrder(nodes);
const trashed = Object.values(nodes).filter((n) => n.kind === "scene" && n.deletedAt !== null);

// A fixed sequence, so every run checks the same facts.
let seed = 7;
const rnd = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
const anyScene = () => order[Math.floor(rnd() * order.length)]!.id;
const bound = (): string | null => {
  const r = rnd();
  if (r < 0.4) return null;
  if (r < 0.9) return anyScene();
  if (r < 0.95 && trashed.length > 0) return trashed[Math.floor(rnd() * trashed.length)]!.id;
  return "01ZZZZZZZZZZZZZZZZZZZZZZZZ"; // deleted for ever
};
// Ids read back from the file, as the state holds them: strings of their own, not the nodes' keys.
const own = (id: string | null) => (id === null ? null : JSON.parse(JSON.stringify(id)) as string);
const facts: CanonFact[] = Object.values(canon);
const stored = facts.length;
while (facts.length < FACTS) {
  const base = facts[facts.length % stored]!;
  facts.push({ ...base, id: `gen-${facts.length}`, validFrom: own(bound()), validTo: own(bound()) });
}
const sceneIds = order.map((s) => own(s.id)!);
console.log(`series: ${order.length} scenes in reading order, ${trashed.length} in the trash; ${stored} stored facts and ${FACTS - stored} generated`);

const runs = rounds * 3;
let held = 0;
const build = median(await timeRuns(runs, () => chronoPositions(nodes, scenes)));
const positions = chronoPositions(nodes, scenes);

const perCall = median(
  await timeRuns(runs, () => {
    held = 0;
    for (const scene of sceneIds) for (const fact of facts) if (factValidity(fact, scene, positions) === "obowiazuje") held++;
  }),
);
const perCallHeld = held;

const spans = median(
  await timeRuns(runs, () => {
    held = 0;
    const s = factSpans(facts, positions);
    for (const scene of sceneIds) for (const v of validitiesAt(s, scene, positions)) if (v === "obowiazuje") held++;
  }),
);
if (held !== perCallHeld) {
  console.error(`the two ways disagree: ${perCallHeld} against ${held} holding`);
  process.exit(1);
}

const cells = FACTS * sceneIds.length;
console.log(`${FACTS} facts × ${sceneIds.length} scenes = ${cells} checks, ${held} holding (median of ${runs})`);
console.log(line("chronological positions of every scene, built once", build));
// Checking many facts at many scenes goes through the spans; one call per
// check, which looks up the fact's start and end every time, is shown beside.
console.log(line("factSpans once, then validitiesAt at every scene", spans, { max: 50 }));
console.log(line("factValidity at every scene, one call per check", perCall));

await harness.stop();
rmSync(work, { recursive: true, force: true });
