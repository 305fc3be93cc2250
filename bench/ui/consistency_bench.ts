// What the whole-novel analyses work with, through kalamo-harness on the
// generated typical, big and series novels:
// - the summary status (every scene text read and hashed) and the audit's
//   estimate before its question (summaries, and every scene's check priced
//   with the overview as it stands), timed;
// - the sizes of the novel overview and of the plan outline, in characters
//   and estimated tokens, with the summaries the generated novel stores and with
//   a summary of a few sentences on every scene;
// - how series' summaries would be batched.
// No targets: figures to watch.
//
//   node build/tools/consistency_bench.mjs WORK_DIR [ROUNDS]
import { rmSync } from "node:fs";
import { join } from "node:path";
import { checksEstimate, scenesToCheck } from "../../ui/ai/full_audit";
import { novelOverviewFrom, planOutlineFrom } from "../../ui/ai/context";
import { costText, tokenEstimate } from "../../ui/ai/costs";
import { summariesEstimate } from "../../ui/ai/summaries_refresh";
import { summaryBatches } from "../../ui/ai/summary_batches";
import { staleScenes, summaryStatus, type SummaryStatus } from "../../ui/ai/summary_status";
import { getState } from "../../ui/data/app_state";
import { closeNovel, openNovel } from "../../ui/data/session";
import { scenesInOrder } from "../../ui/data/tree_rules";
import { formatNumber } from "../../ui/doc/text_measures";
import { host } from "../../ui/host/api";
import { benchHost, writeFixtureFile } from "./fixture_file";
import type { NovelSizeName } from "./novel_sizes";
import { benchStart, line, median, timeRuns } from "./timing";

const { work, rounds } = benchStart("consistency_bench");

const NOVELS: NovelSizeName[] = ["typical", "big", "series"];

const files = new Map<NovelSizeName, string>();
for (const name of NOVELS) files.set(name, (await writeFixtureFile(name, join(work, `${name}.kalamo`))).path);

const { harness } = benchHost(work);

const summaryText = (i: number) =>
  `Scena ${i + 1}: bohaterowie spotykają się w nowym miejscu, padają ważne słowa i coś się zmienia w ich relacjach. ` +
  "Ktoś dowiaduje się prawdy o przeszłości, a plan na kolejny dzień trzeba zmienić.";

const size = (text: string) => `${formatNumber(text.length).padStart(11)} characters, ~${formatNumber(tokenEstimate(text)).padStart(9)} tokens`;

function storedSummaries(status: SummaryStatus): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [id, row] of status.summaries) if (row.summary !== "") texts.set(id, row.summary);
  return texts;
}

for (const name of NOVELS) {
  await openNovel(files.get(name)!);
  const state = getState();
  const order = scenesInOrder(state.nodes);

  let status = await summaryStatus();
  const statusTimes = await timeRuns(rounds, async () => {
    status = await summaryStatus();
  });
  const readTimes = await timeRuns(rounds, () =>
    Promise.all([host.query("SELECT scene_id, doc, plain FROM scene_text"), host.query("SELECT scene_id, summary, source_hash, updated_at FROM scene_summary")]),
  );
  const scenes = scenesToCheck(status);
  let estimate = 0;
  const estimateTimes = await timeRuns(rounds, () => {
    estimate = summariesEstimate(status) + checksEstimate(novelOverviewFrom(storedSummaries(status), state), scenes, state);
  });
  console.log(`${name}: ${order.length} scenes in reading order, ${scenes.length} with text, ${status.stale.length} without a current summary`);
  console.log(line("summary status (every text read, made plain and hashed)", median(statusTimes)));
  console.log(line("  of which reading the rows through the host", median(readTimes)));
  console.log(line(`the audit's estimate (${costText(estimate)}), overview built once`, median(estimateTimes)));

  const stored = storedSummaries(status);
  const every = new Map(order.map((scene, i) => [scene.id, summaryText(i)]));
  const storedLabel = `${stored.size} summaries stored`.padEnd(21);
  console.log(`  novel overview, ${storedLabel}${size(novelOverviewFrom(stored, state))}`);
  console.log(`  novel overview, a summary each       ${size(novelOverviewFrom(every, state))}`);
  console.log(`  plan outline, ${storedLabel}  ${size(planOutlineFrom(stored, state))}`);
  console.log(`  plan outline, a summary each         ${size(planOutlineFrom(every, state))}`);

  if (name === "series") {
    const stale = staleScenes(status);
    const batches = summaryBatches(stale);
    const perBatch = batches.map((b) => b.scenes.length);
    const chars = batches.map((b) => b.scenes.reduce((sum, s) => sum + s.text.length, 0));
    console.log(
      `  summary batches: ${batches.length} for ${stale.length} scenes; scenes per batch ` +
        `${Math.min(...perBatch)}–${Math.max(...perBatch)} (median ${median(perBatch)}); ` +
        `characters per batch ${formatNumber(Math.min(...chars))}–${formatNumber(Math.max(...chars))} (median ${formatNumber(median(chars))}); ` +
        `estimate ${costText(summariesEstimate(status))}`,
    );
  }
  await closeNovel();
}

await harness.stop();
rmSync(work, { recursive: true, force: true });
