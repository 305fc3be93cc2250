// Benchmarks of the cards, the relation map and the plan board's data work,
// through kalamo-harness on generated novels. Prints medians.
//
//   node build/tools/cards_bench.mjs WORK_DIR [ROUNDS]
import { rmSync } from "node:fs";
import { join } from "node:path";
import { getState, setState } from "../../ui/data/app_state";
import { cardGroups } from "../../ui/data/card_list";
import { loadCards } from "../../ui/data/load_project";
import { NO_FILTER, shownNodes } from "../../ui/data/plan_filter";
import type { Card, Link } from "../../ui/data/records";
import { relmapGraph } from "../../ui/data/relmap";
import { layoutRelations } from "../../ui/data/relmap_layout";
import { openNovel } from "../../ui/data/session";
import { childrenOf } from "../../ui/data/tree_rules";
import { host } from "../../ui/host/api";
import { benchHost, writeFixtureFile } from "./fixture_file";
import { benchStart, line, median, timeRuns } from "./timing";

const { work, rounds } = benchStart("cards_bench");

const series = (await writeFixtureFile("series", join(work, "series.kalamo"))).path;
const big = (await writeFixtureFile("big", join(work, "big.kalamo"))).path;

const freshHost = (tag: string) => benchHost(work, tag).harness;

// 1. Cards, templates and links of series into the state.
{
  const harness = freshHost("load");
  await host.openProject(series);
  await loadCards();
  const runs = await timeRuns(rounds, async () => {
    const maps = await loadCards();
    setState({ entities: maps.entities, templates: maps.templates, links: maps.links });
  });
  const { entities, links } = getState();
  console.log(`cards of series: ${Object.keys(entities).length} cards, ${Object.keys(links).length} links (median of ${rounds})`);
  console.log(line("loadCards into the state", median(runs), { max: 100 }));
  await harness.stop();
}

// 2. The card list of 1 000 characters, filtered as a name is typed.
{
  const harness = freshHost("list");
  await openNovel(series);
  const people = Object.values(getState().entities).filter((c) => c.kind === "postac");
  const many: Record<string, Card> = {};
  for (let i = 0; Object.keys(many).length < 1000; i++) {
    const c = people[i % people.length]!;
    const id = `${c.id}-${i}`;
    many[id] = { ...c, id, name: i < people.length ? c.name : `${c.name} ${Math.floor(i / people.length) + 1}` };
  }
  const { templates } = getState();
  const typed = "Małgorzata Wróblewska";
  const perKey: number[] = [];
  for (let r = 0; r < rounds; r++) {
    // Each round starts with fresh card objects, as after loading.
    const entities = Object.fromEntries(Object.entries(many).map(([id, c]) => [id, { ...c }]));
    cardGroups("postac", entities, templates, "", null);
    for (let k = 1; k <= typed.length; k++) {
      const t0 = performance.now();
      cardGroups("postac", entities, templates, typed.slice(0, k), null);
      perKey.push(performance.now() - t0);
    }
  }
  perKey.sort((a, b) => a - b);
  console.log(`card list of 1 000 characters, "${typed}" typed key by key (${perKey.length} keystrokes)`);
  console.log(line("filter and group, median keystroke", median(perKey)));
  console.log(line("filter and group, 95th percentile", perKey[Math.floor(perKey.length * 0.95)]!, { max: 16 }));
  console.log(line("filter and group, slowest keystroke", perKey[perKey.length - 1]!));
  await harness.stop();
}

// 3. The relation map: 150 characters with 400 relations.
{
  const entities: Record<string, Card> = {};
  const links: Record<string, Link> = {};
  for (let i = 0; i < 150; i++) {
    const id = `P${String(i).padStart(3, "0")}`;
    entities[id] = { id, kind: "postac", name: `Postać ${i}`, values: {}, extra: [], templateId: "t-postac", tags: [], folder: "", sortKey: "a0", deletedAt: null };
  }
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  while (Object.keys(links).length < 400) {
    const a = `P${String(Math.floor(rnd() * 150)).padStart(3, "0")}`;
    const b = `P${String(Math.floor(rnd() * 150)).padStart(3, "0")}`;
    if (a === b || links[`${a}>${b}`] || links[`${b}>${a}`]) continue;
    links[`${a}>${b}`] = { id: `${a}>${b}`, fromId: a, toId: b, type: "powiazanie", label: "zna" };
  }
  const runs = await timeRuns(rounds, () => {
    const graph = relmapGraph(entities, links);
    return layoutRelations({
      ids: graph.nodes.map((n) => n.card.id),
      edges: graph.edges.map((e) => [e.fromId, e.toId] as const),
      fixed: {},
    });
  });
  console.log(`relation map: 150 characters, 400 relations, 300 rounds (median of ${rounds})`);
  console.log(line("graph and layout", median(runs), { max: 300 }));
}

// 4. The plan board of big: what the board shows, filtered and not.
{
  const harness = freshHost("board");
  await openNovel(big);
  const { nodes, scenes, links } = getState();
  const walk = (map: typeof nodes) => {
    let n = 0;
    const go = (id: string | null) => {
      for (const c of childrenOf(map, id)) {
        n++;
        go(c.id);
      }
    };
    go(null);
    return n;
  };
  const pov = Object.values(scenes).find((p) => p.pov !== "")?.pov ?? "";
  const plain = await timeRuns(rounds, () => walk(shownNodes({ ...nodes }, scenes, links, NO_FILTER)));
  const filtered = await timeRuns(rounds, () => walk(shownNodes(nodes, scenes, links, { ...NO_FILTER, pov, status: "szkic" })));
  console.log(`plan board of big: ${Object.keys(scenes).length} scenes (median of ${rounds})`);
  console.log(line("the shown tree walked, no filter, new map", median(plain)));
  console.log(line("the shown tree walked, narrator and status filter", median(filtered)));
  await harness.stop();
}
rmSync(work, { recursive: true, force: true });
