import { describe, expect, it } from "vitest";
import { getState } from "./app_state";
import { createCard, setCardValue, trashCard } from "./cards";
import { createLink } from "./links";
import { createNovel, loadNovel } from "./session";
import {
  ALL_THREADS_CLOSED,
  checkThreads,
  NO_RESOLUTION,
  NO_SCENES,
  NO_THREADS,
  RESOLVED_WITHOUT_SCENE,
  lastInFirstHalf,
  threadsEmptyText,
} from "./thread_problems";
import { createNode, trashNode } from "./tree_ops";
import { card, link, node, storyState } from "../test/story_fixture";
import { useTestHost } from "../test/harness";

// A book of ten scenes s1…s10 in two chapters, in reading order.
const tenScenes = [
  node("k1", "chapter", null, "a0"),
  node("k2", "chapter", null, "a1"),
  ...Array.from({ length: 10 }, (_, i) => node(`s${i + 1}`, "scene", i < 5 ? "k1" : "k2", `a${i}`)),
];

type LinkSpec = [scene: number, label?: string];

function check(status: string | undefined, specs: LinkSpec[], nodes = tenScenes) {
  const values: Record<string, string> = status === undefined ? {} : { status };
  const links = specs.map(([n, label = ""], i) => link(`L${i}`, `s${n}`, "W", "scena-watek", label));
  return checkThreads(storyState({ nodes, entities: [card("W", "watek", "Wątek", values)], links }));
}

const problems = (status: string | undefined, specs: LinkSpec[], nodes = tenScenes): string[] =>
  check(status, specs, nodes).listed[0]?.problems ?? [];

describe("thread problems", () => {
  it.each<[string, string | undefined, LinkSpec[], string[]]>([
    ["open, only at #4", "otwarty", [[4]], [NO_RESOLUTION, lastInFirstHalf(4)]],
    ["open, only at #6", "otwarty", [[6]], [NO_RESOLUTION]],
    ["open, last at #5 (index 4, below half of 10)", "otwarty", [[2], [5]], [NO_RESOLUTION, lastInFirstHalf(5)]],
    ["the latest scene counts, not the first linked", "rozwija się", [[9], [3]], [NO_RESOLUTION]],
    ["abandoned without scenes", "porzucony", [], [NO_SCENES]],
    ["abandoned early is not flagged", "porzucony", [[2]], []],
    ["open without scenes", "otwarty", [], [NO_SCENES, NO_RESOLUTION]],
    ["no status reads as open", undefined, [[1]], [NO_RESOLUTION, lastInFirstHalf(1)]],
    ["resolved without a resolving scene", "rozwiązany", [[8, "zwrot"]], [RESOLVED_WITHOUT_SCENE]],
    ["resolved without scenes is only sceneless", "rozwiązany", [], [NO_SCENES]],
    ["resolved early with its resolution is fine", "rozwiązany", [[3, "rozwiązanie"]], []],
    ["open with its resolution late", "rozwija się", [[2, "zapowiedź"], [9, "rozwiązanie"]], []],
    ["open with its resolution early: only the first half", "otwarty", [[1, "rozwiązanie"]], [lastInFirstHalf(1)]],
  ])("%s", (_, status, specs, expected) => {
    expect(problems(status, specs)).toEqual(expected);
  });

  it("counts only links from scenes in the book: a trashed scene neither places nor resolves the thread", () => {
    const nodes = tenScenes.map((n) => (n.id === "s9" ? { ...n, deletedAt: 1 } : n));
    // s9 gone: ten scenes become nine, s4 is #4 of 9 (index 3 < 4.5), and s9's resolution is lost.
    expect(problems("otwarty", [[4], [9, "rozwiązanie"]], nodes)).toEqual([NO_RESOLUTION, lastInFirstHalf(4)]);
    expect(problems("otwarty", [[9, "rozwiązanie"]], nodes)).toEqual([NO_SCENES, NO_RESOLUTION]);
    // A whole chapter in the trash takes its scenes along: s6…s10 no longer count, s1…s5 are all the book.
    const firstHalfOnly = tenScenes.map((n) => (n.id === "k2" ? { ...n, deletedAt: 1 } : n));
    expect(problems("otwarty", [[4], [8]], firstHalfOnly)).toEqual([NO_RESOLUTION]);
    expect(problems("otwarty", [[3], [8]], firstHalfOnly)).toEqual([NO_RESOLUTION, lastInFirstHalf(3)]);
  });

  it("shows type, status and scene count, with the defaults for blank fields", () => {
    const { listed } = checkThreads(
      storyState({
        nodes: tenScenes,
        entities: [
          card("A", "watek", "  Klucz  ", { typ: "tajemnica", status: "rozwija się", pytanie: "Kto ma klucz?" }),
          card("B", "watek", "", { typ: " ", pytanie: "  " }, { sortKey: "a1" }),
        ],
        links: [link("1", "s2", "A", "scena-watek"), link("2", "s3", "A", "scena-watek"), link("3", "s1", "A", "scena-postac")],
      }),
    );
    expect(listed.map(({ card: c, ...rest }) => ({ id: c.id, ...rest }))).toEqual([
      {
        id: "A",
        name: "Klucz",
        typeText: "tajemnica",
        statusLine: "rozwija się · 2 sceny",
        question: "Kto ma klucz?",
        problems: [NO_RESOLUTION, lastInFirstHalf(3)],
      },
      { id: "B", name: "Bez nazwy", typeText: "wątek", statusLine: "otwarty · 0 scen", question: null, problems: [NO_SCENES, NO_RESOLUTION] },
    ]);
  });

  it.each([
    [1, "1 scena"],
    [4, "4 sceny"],
    [5, "5 scen"],
  ])("%i linked scenes read as „%s”", (n, text) => {
    const specs: LinkSpec[] = Array.from({ length: n }, (_, i) => [i + 1]);
    expect(check("otwarty", specs).listed[0]!.statusLine).toBe(`otwarty · ${text}`);
  });

  it("lists threads by order key, leaves out trashed threads, other cards and threads without problems", () => {
    const state = storyState({
      nodes: tenScenes,
      entities: [
        card("Z", "watek", "Zet", { status: "otwarty" }, { sortKey: "a0" }),
        card("A", "watek", "Alfa", { status: "otwarty" }, { sortKey: "a2" }),
        card("M", "watek", "Mi", { status: "porzucony" }, { sortKey: "a1" }),
        card("T", "watek", "W koszu", {}, { sortKey: "a3", deletedAt: 5 }),
        card("P", "postac", "Mira"),
      ],
      links: [link("1", "s8", "M", "scena-watek")],
    });
    const check = checkThreads(state);
    expect(check.listed.map((t) => t.card.id)).toEqual(["Z", "A"]);
    expect(threadsEmptyText(check)).toBeNull();
  });

  it.each<[string, Parameters<typeof storyState>[0], string]>([
    ["no thread at all", { nodes: tenScenes, entities: [card("P", "postac", "Mira")] }, NO_THREADS],
    ["only a trashed thread", { nodes: tenScenes, entities: [card("T", "watek", "X", {}, { deletedAt: 1 })] }, NO_THREADS],
    [
      "threads, none with a problem",
      { nodes: tenScenes, entities: [card("W", "watek", "W", { status: "porzucony" })], links: [link("1", "s1", "W", "scena-watek")] },
      ALL_THREADS_CLOSED,
    ],
  ])("empty text: %s", (_, parts, text) => {
    expect(threadsEmptyText(checkThreads(storyState(parts)))).toBe(text);
  });
});

describe("thread problems of a novel read from its file", () => {
  useTestHost();

  /** A novel of ten scenes in one chapter; their ids in reading order. */
  async function tenSceneNovel(): Promise<string[]> {
    await createNovel("Wątki");
    const first = getState().selectedId!;
    const chapterId = getState().nodes[first]!.parentId;
    const ids = [first];
    for (let i = 1; i < 10; i++) ids.push(await createNode("scene", chapterId, ids[i - 1]));
    return ids;
  }

  async function thread(name: string, status: string, sceneIds: string[]): Promise<string> {
    const id = await createCard("watek", "t-watek", name);
    await setCardValue(id, "status", status);
    for (const sceneId of sceneIds) await createLink(sceneId, id, "scena-watek");
    return id;
  }

  it("flags the thread last seen at #4, not the one at #6, and the abandoned one only for having no scene", async () => {
    const scenes = await tenSceneNovel();
    const early = await thread("Wczesny", "otwarty", [scenes[3]!]);
    const late = await thread("Późny", "otwarty", [scenes[5]!]);
    const dropped = await thread("Porzucony", "porzucony", []);
    await loadNovel(getState().project!.path);

    const byId = new Map(checkThreads(getState()).listed.map((t) => [t.card.id, t.problems]));
    expect(byId.get(early)).toEqual(["nie ma sceny z rozwiązaniem", "ostatni raz pojawia się w pierwszej połowie książki (scena #4)"]);
    expect(byId.get(late)).toEqual(["nie ma sceny z rozwiązaniem"]);
    expect(byId.get(dropped)).toEqual(["nie ma żadnej sceny"]);
  });

  it("reads „no threads” from a novel without any, and again once its only thread is in the trash", async () => {
    const scenes = await tenSceneNovel();
    expect(threadsEmptyText(checkThreads(getState()))).toBe("Nie ma jeszcze wątków (Plan → Wątki).");
    const id = await thread("Jedyny", "otwarty", [scenes[0]!]);
    expect(threadsEmptyText(checkThreads(getState()))).toBeNull();
    await trashCard(id);
    await loadNovel(getState().project!.path);
    expect(threadsEmptyText(checkThreads(getState()))).toBe("Nie ma jeszcze wątków (Plan → Wątki).");
  });

  it("drops a scene moved to the trash from the thread's count and position", async () => {
    const scenes = await tenSceneNovel();
    const id = await thread("Wątek", "otwarty", [scenes[2]!, scenes[7]!]);
    await trashNode(scenes[7]!);
    await loadNovel(getState().project!.path);
    const [listed] = checkThreads(getState()).listed;
    expect(listed!.card.id).toBe(id);
    expect(listed!.statusLine).toBe("otwarty · 1 scena");
    expect(listed!.problems).toEqual([NO_RESOLUTION, lastInFirstHalf(3)]);
  });
});
