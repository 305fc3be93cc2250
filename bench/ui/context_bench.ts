// Benchmarks of what the assistant is given, through kalamo-harness on the
// generated series novel with a summary stored for every scene: the context
// of one scene (background, scene facts and the conversation's context with
// the scene's text), and the novel overview. Each round works on fresh copies
// of the state's maps, as after any change of the novel, so nothing derived
// from an earlier round is reused. Prints medians.
//
//   node build/tools/context_bench.mjs WORK_DIR [ROUNDS]
import { rmSync } from "node:fs";
import { join } from "node:path";
import { chatContext, novelOverview, sceneBackground, sceneFacts } from "../../ui/ai/context";
import { getState, type AppState } from "../../ui/data/app_state";
import { openNovel } from "../../ui/data/session";
import { scenesInOrder } from "../../ui/data/tree_rules";
import { host, type Statement } from "../../ui/host/api";
import { benchHost, writeFixtureFile } from "./fixture_file";
import { benchStart, line, median } from "./timing";

const { work, rounds } = benchStart("context_bench");

const series = (await writeFixtureFile("series", join(work, "series.kalamo"))).path;

const { harness } = benchHost(work);
await openNovel(series);

// A summary of a few sentences for every scene of the book.
const order = scenesInOrder(getState().nodes);
const summaryText = (i: number) =>
  `Scena ${i + 1}: bohaterowie spotykają się w nowym miejscu, padają ważne słowa i coś się zmienia w ich relacjach. ` +
  "Ktoś dowiaduje się prawdy o przeszłości, a plan na kolejny dzień trzeba zmienić.";
const inserts: Statement[] = order.map((scene, i) => ({
  sql: "INSERT OR REPLACE INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, ?, '0:0', 0)",
  params: [scene.id, summaryText(i)],
}));
await host.exec(inserts);

/** The state with fresh copies of every map the blocks derive anything from, as after a change. */
function freshState(): AppState {
  const s = getState();
  return {
    ...s,
    nodes: { ...s.nodes },
    scenes: { ...s.scenes },
    links: { ...s.links },
    entities: { ...s.entities },
    canon: { ...s.canon },
  };
}

/**
 * Wall and processor times of `runs` runs of `work`, each on a state made
 * just before it (untimed: copying the maps is not what a change costs), or
 * on the same state every time when `warm`. On a busy machine the wall time
 * also waits for a processor; the processor time is the work itself.
 */
async function measure(runs: number, warm: boolean, work: (state: AppState) => Promise<unknown>): Promise<{ wall: number; cpu: number }> {
  const wall: number[] = [];
  const cpu: number[] = [];
  const shared = freshState();
  if (warm) await work(shared);
  for (let i = 0; i < runs; i++) {
    const state = warm ? shared : freshState();
    const cpu0 = process.cpuUsage();
    const t0 = performance.now();
    await work(state);
    wall.push(performance.now() - t0);
    const used = process.cpuUsage(cpu0);
    cpu.push((used.user + used.system) / 1000);
  }
  return { wall: median(wall), cpu: median(cpu) };
}

// The scene with the most links, in the middle of the book or later.
const linkCount = new Map<string, number>();
for (const l of Object.values(getState().links)) linkCount.set(l.fromId, (linkCount.get(l.fromId) ?? 0) + 1);
const candidates = order.slice(Math.floor(order.length / 2));
const scene = candidates.reduce((best, s) => ((linkCount.get(s.id) ?? 0) > (linkCount.get(best.id) ?? 0) ? s : best), candidates[0]!);

const { nodes, links, canon } = getState();
console.log(
  `series: ${order.length} scenes in reading order, ${Object.keys(nodes).length} nodes, ${Object.keys(links).length} links, ` +
    `${Object.keys(canon).length} canon facts, a summary on every scene`,
);

const runs = rounds * 3;
{
  let chars = 0;
  const sceneContext = async (state: AppState) => {
    const chat = await chatContext(scene.id, "scena", "", state);
    chars = sceneBackground(scene.id, state).length + sceneFacts(scene.id, state).length + chat.length;
  };
  const cold = await measure(runs, false, sceneContext);
  const warm = await measure(runs, true, sceneContext);
  console.log(`context of one scene: ${linkCount.get(scene.id) ?? 0} links, ${chars} characters (median of ${runs})`);
  console.log(line("background + scene facts + chat context, fresh state", cold.wall, { max: 20 }));
  console.log(line("  processor time", cold.cpu));
  console.log(line("the same, state seen before", warm.wall));
}

{
  let chars = 0;
  const overview = async (state: AppState) => {
    chars = (await novelOverview(state)).length;
  };
  const cold = await measure(runs, false, overview);
  console.log(`novel overview: ${chars} characters (median of ${runs})`);
  console.log(line("novel overview with every summary, fresh state", cold.wall, { max: 100 }));
  console.log(line("  processor time", cold.cpu));
}

await harness.stop();
rmSync(work, { recursive: true, force: true });
