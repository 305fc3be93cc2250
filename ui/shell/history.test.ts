import { afterEach, describe, expect, it } from "vitest";
import { getState, setPlanMode, setState } from "../data/app_state";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel } from "../data/session";
import { createNode, trashNode } from "../data/tree_ops";
import { useTestHost } from "../test/harness";
import {
  canStep,
  EMPTY_HISTORY,
  HISTORY_LIMIT,
  historyStore,
  recordSnapshot,
  startHistory,
  stepHistory,
  type ViewSnapshot,
} from "./history";

useTestHost();

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  discardPendingSaves();
});

const snap = (view: string, selectedId: string | null = null): ViewSnapshot => ({
  view,
  selectedId,
  entitySel: { postac: null, swiat: null, notatka: null, watek: null },
  planMode: "karty",
});

describe("recording snapshots", () => {
  it("drops the entries after the current one before appending", () => {
    const h = { entries: [snap("tekst"), snap("plan"), snap("swiat")], index: 0 };
    expect(recordSnapshot(h, snap("notatki"))).toEqual({ entries: [snap("tekst"), snap("notatki")], index: 1 });
  });

  it("keeps only the newest 100", () => {
    let h = EMPTY_HISTORY;
    for (let i = 0; i < 130; i++) h = recordSnapshot(h, snap(`v${i}`));
    expect(h.entries).toHaveLength(HISTORY_LIMIT);
    expect(h.entries[0]!.view).toBe("v30");
    expect(h.index).toBe(99);
  });

  it.each([
    [{ entries: [], index: -1 }, false, false],
    [{ entries: [snap("a")], index: 0 }, false, false],
    [{ entries: [snap("a"), snap("b")], index: 1 }, true, false],
    [{ entries: [snap("a"), snap("b"), snap("c")], index: 1 }, true, true],
  ])("back and forward of %j", (h, back, forward) => {
    expect([canStep(h, -1), canStep(h, 1)]).toEqual([back, forward]);
  });
});

describe("the history of the open novel", () => {
  it("starts with one snapshot and records every change of what is shown, not other changes", async () => {
    await createNovel("Historia");
    stop = startHistory();
    const scene = getState().selectedId;
    expect(historyStore.getState()).toEqual({ entries: [snap("tekst", scene)], index: 0 });
    setState({ view: "plan" });
    setState({ saveStatus: "saving", showTrash: true });
    setState({ entitySel: { ...getState().entitySel, postac: "E1" } });
    setPlanMode("konspekt");
    const views = historyStore.getState().entries.map((e) => [e.view, e.entitySel.postac, e.planMode]);
    expect(views).toEqual([
      ["tekst", null, "karty"],
      ["plan", null, "karty"],
      ["plan", "E1", "karty"],
      ["plan", "E1", "konspekt"],
    ]);
  });

  it("goes back to the text with the earlier selection, and forward again; applying records nothing", async () => {
    await createNovel("Wstecz");
    const first = getState().selectedId!;
    const second = await createNode("scene", getState().nodes[first]!.parentId);
    stop = startHistory();
    setState({ selectedId: second });
    setState({ view: "plan" });
    await stepHistory(-1);
    expect([getState().view, getState().selectedId]).toEqual(["tekst", second]);
    await stepHistory(-1);
    expect([getState().view, getState().selectedId]).toEqual(["tekst", first]);
    expect(historyStore.getState().entries).toHaveLength(3);
    await stepHistory(-1); // nothing before the first entry
    expect(historyStore.getState().index).toBe(0);
    await stepHistory(1);
    await stepHistory(1);
    expect([getState().view, getState().selectedId, historyStore.getState().index]).toEqual(["plan", second, 2]);
  });

  it("comes back with nothing selected when the selected scene went to the trash meanwhile", async () => {
    await createNovel("Kosz");
    const scene = getState().selectedId!;
    stop = startHistory();
    setState({ view: "plan" });
    await trashNode(scene);
    setState({ showTrash: true });
    expect(historyStore.getState().entries.map((e) => [e.view, e.selectedId])).toEqual([
      ["tekst", scene],
      ["plan", scene],
      ["plan", null],
    ]);
    await stepHistory(-1);
    expect(getState()).toMatchObject({ view: "plan", selectedId: null, showTrash: false });
    await stepHistory(-1);
    expect(getState()).toMatchObject({ view: "tekst", selectedId: null });
  });

  it("after 100 changes of view, back stops after 99 steps", async () => {
    await createNovel("Sto");
    stop = startHistory();
    const views = ["plan", "tekst", "postacie", "swiat"];
    for (let i = 0; i < 100; i++) setState({ view: views[i % views.length]! });
    let steps = 0;
    while (canStep(historyStore.getState(), -1)) {
      await stepHistory(-1);
      steps++;
    }
    expect(steps).toBe(99);
  });

  it("writes pending saves before stepping, and stays put when they fail", async () => {
    await createNovel("Zapis");
    stop = startHistory();
    setState({ view: "plan" });
    const order: string[] = [];
    scheduleSave("k", () => void order.push("saved"), 60_000);
    await stepHistory(-1);
    order.push(`view ${getState().view}`);
    expect(order).toEqual(["saved", "view tekst"]);

    scheduleSave("k", () => Promise.reject("dysk pełny"), 60_000);
    await stepHistory(1);
    expect(getState().view).toBe("tekst");
    expect(getState().saveError).toBe("dysk pełny");
  });

  it("starts over when another project is opened and empties when none is", async () => {
    await createNovel("Pierwsza");
    stop = startHistory();
    setState({ view: "plan" });
    await createNovel("Druga");
    // The loaded novel, then its new scene selected; nothing of the first one.
    expect(historyStore.getState().entries.map((e) => [e.view, e.selectedId])).toEqual([
      ["plan", null],
      ["plan", getState().selectedId],
    ]);
    setState({ project: null });
    expect(historyStore.getState()).toEqual(EMPTY_HISTORY);
  });
});
