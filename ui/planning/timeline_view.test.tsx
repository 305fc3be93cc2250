// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState } from "../data/app_state";
import { chronoPositions, createFact, factValidity } from "../data/canon";
import { createCard } from "../data/cards";
import { createLink } from "../data/links";
import { createNode, updateScenePlan } from "../data/tree_ops";
import { emptyNovel, titledScene } from "../test/card_fixture";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { rejection, useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { clearChronology, CLEAR_QUESTION, CLEAR_TITLE, storeDrop } from "./timeline_actions";
import { timelineRows } from "./timeline_rows";
import { TimelineView } from "./timeline_view";

const testHost = useTestHost();
let platform: FakePlatform;
beforeEach(() => {
  platform = useFakePlatform();
});
cleanupAfterEach(() => vi.restoreAllMocks());

/** Chapter 1 with scenes "Jeden" … "Pięć" in book order. */
async function fiveScenes(): Promise<string[]> {
  await emptyNovel("czas");
  const chapter = await createNode("chapter", null);
  const ids: string[] = [];
  for (const title of ["Jeden", "Dwa", "Trzy", "Cztery", "Pięć"]) {
    ids.push(await titledScene(chapter, title));
  }
  return ids;
}

const grid = () => screen.getByRole("grid", { name: "Oś czasu" });
const titles = () => [...grid().querySelectorAll(".tl-title")].map((e) => e.textContent);
const row = (title: string) => screen.getByText(title).closest(".tl-row")!;
const keysInFile = async () =>
  (await host.query("SELECT chrono_key FROM scene JOIN node ON node.id = scene.node_id ORDER BY node.sort_key")).map((r) => r.chrono_key);

// jsdom lays nothing out: rows have no height, so a pointer above a row's top is its upper half, below it the lower.
function drag(from: string, to: string, side: "before" | "after", cancel = false) {
  fireEvent.dragStart(row(from));
  fireEvent(row(to), new MouseEvent("dragover", { bubbles: true, cancelable: true, clientY: side === "before" ? -1 : 1 }));
  if (cancel) fireEvent.keyDown(window, { key: "Escape" });
  fireEvent.drop(row(to));
  fireEvent.dragEnd(row(from));
}

describe("the timeline", () => {
  it("moves scenes in story time by dragging, marks flashbacks, and leaves the book's order alone", async () => {
    const ids = await fiveScenes();
    const sortKeys = ids.map((id) => getState().nodes[id]!.sortKey);
    render(<TimelineView />);
    expect(titles()).toEqual(["Jeden", "Dwa", "Trzy", "Cztery", "Pięć"]);
    expect(screen.queryByRole("img", { name: "Retrospekcja" })).toBeNull();

    drag("Cztery", "Jeden", "before");
    await waitFor(() => expect(titles()).toEqual(["Cztery", "Jeden", "Dwa", "Trzy", "Pięć"]));
    expect(within(row("Cztery") as HTMLElement).getByRole("img", { name: "Retrospekcja" }).textContent).toContain("↺");

    drag("Pięć", "Jeden", "after");
    await waitFor(() => expect(titles()).toEqual(["Cztery", "Jeden", "Pięć", "Dwa", "Trzy"]));
    expect(await keysInFile()).toEqual([null, null, null, 0, 1.5]);
    expect(ids.map((id) => getState().nodes[id]!.sortKey)).toEqual(sortKeys);

    // a drop that leaves the row in its place, and a drag given up with Escape, write nothing
    const exec = vi.spyOn(host, "exec");
    drag("Dwa", "Pięć", "after");
    drag("Trzy", "Cztery", "before", true);
    drag("Trzy", "Trzy", "before");
    expect(exec).not.toHaveBeenCalled();
    expect(grid().querySelector(".dragging, .drop-before, .drop-after")).toBeNull();
  });

  it("shows a failed drop in the error display and keeps every row where it was", async () => {
    await fiveScenes();
    render(<TimelineView />);
    vi.spyOn(host, "exec").mockRejectedValueOnce("dysk pełny");
    drag("Trzy", "Jeden", "before");
    await waitFor(() => expect(getState().saveError).toBe("dysk pełny"));
    expect(titles()).toEqual(["Jeden", "Dwa", "Trzy", "Cztery", "Pięć"]);
    expect(await keysInFile()).toEqual([null, null, null, null, null]);
  });

  it("is one tab stop: arrows move the active row, Alt with an arrow moves the scene, Enter opens it, Space selects it", async () => {
    const ids = await fiveScenes();
    render(<TimelineView />);
    const table = grid();
    act(() => table.focus());
    const active = () => document.getElementById(table.getAttribute("aria-activedescendant") ?? "")?.textContent;
    expect(active()).toBe("Jeden");
    fireEvent.keyDown(table, { key: "ArrowDown" });
    fireEvent.keyDown(table, { key: "ArrowDown" });
    expect(active()).toBe("Trzy");

    const exec = vi.spyOn(host, "exec");
    fireEvent.keyDown(table, { key: "ArrowUp", altKey: true });
    await waitFor(() => expect(titles()).toEqual(["Jeden", "Trzy", "Dwa", "Cztery", "Pięć"]));
    expect(exec).toHaveBeenCalledTimes(1);
    expect(getState().scenes[ids[2]!]!.chronoKey).toBe(1.5);
    expect(active()).toBe("↺ Trzy");
    await waitFor(() => expect(screen.getByText("„Trzy”: 2. z 5 w czasie świata")).toBeTruthy());
    expect(document.activeElement).toBe(table);

    // at the top there is nowhere earlier to go: nothing is written, the place is said again
    fireEvent.keyDown(table, { key: "ArrowUp", altKey: true });
    fireEvent.keyDown(table, { key: "ArrowUp", altKey: true });
    await waitFor(() => expect(screen.getByText("„Trzy”: 1. z 5 w czasie świata")).toBeTruthy());
    expect(exec).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(table, { key: "ArrowUp", altKey: true });
    await act(async () => {});
    expect(exec).toHaveBeenCalledTimes(2);

    fireEvent.keyDown(table, { key: "End" });
    fireEvent.keyDown(table, { key: " " });
    expect(getState().selectedId).toBe(ids[4]);
    expect(getState().view).toBe("tekst");
    fireEvent.keyDown(table, { key: "Home" });
    fireEvent.keyDown(table, { key: "Enter" });
    await waitFor(() => expect(getState().selectedId).toBe(ids[2]));
  });

  it("goes back to book order after asking, clearing every key in one batch", async () => {
    const ids = await fiveScenes();
    await updateScenePlan(ids[3]!, { chronoKey: 0 });
    await updateScenePlan(ids[4]!, { chronoKey: 1.5 });
    render(<TimelineView />);

    fireEvent.click(screen.getByRole("button", { name: "Kolejność jak w książce" }));
    await waitFor(() => expect(platform.messages).toHaveLength(1));
    expect(platform.messages[0]).toEqual({ text: CLEAR_QUESTION, options: { title: CLEAR_TITLE, kind: "warning", buttons: "yesNo" } });
    expect(titles()[0]).toBe("Cztery");

    platform.answers.push("Yes");
    const exec = vi.spyOn(host, "exec");
    fireEvent.click(screen.getByRole("button", { name: "Kolejność jak w książce" }));
    await waitFor(() => expect(titles()).toEqual(["Jeden", "Dwa", "Trzy", "Cztery", "Pięć"]));
    expect(exec).toHaveBeenCalledTimes(1);
    expect(await keysInFile()).toEqual([null, null, null, null, null]);
    expect(screen.queryByRole("img", { name: "Retrospekcja" })).toBeNull();
  });

  it("clearing that fails leaves every key as it was", async () => {
    const ids = await fiveScenes();
    await updateScenePlan(ids[1]!, { chronoKey: 9 });
    await updateScenePlan(ids[3]!, { chronoKey: 0 });
    const before = getState().scenes;
    // the second scene's row is made to refuse the write inside the batch
    await host.script(
      `CREATE TRIGGER refuse BEFORE UPDATE OF chrono_key ON scene WHEN OLD.node_id = '${ids[3]}' BEGIN SELECT RAISE(ABORT, 'odmowa'); END;`,
    );
    expect(await rejection(clearChronology())).toContain("odmowa");
    expect(getState().scenes).toBe(before);
    expect(await keysInFile()).toEqual([null, 9, null, 0, null]);
  });

  it("keeps the column choice, names vertical heads in full and says when there are no columns", async () => {
    const ids = await fiveScenes();
    const ola = await createCard("postac", null, "Aleksandra z bardzo długim nazwiskiem");
    const thread = await createCard("watek", null, "Zaginiony list");
    const house = await createCard("swiat", null, "Dom");
    await createLink(ids[0]!, ola, "scena-postac");
    await createLink(ids[0]!, house, "scena-miejsce");
    const view = render(<TimelineView />);
    const head = screen.getByRole("columnheader", { name: "Aleksandra z bardzo długim nazwiskiem" });
    expect(head.getAttribute("title")).toBe("Aleksandra z bardzo długim nazwiskiem");
    expect(screen.getByRole("gridcell", { name: "Aleksandra z bardzo długim nazwiskiem — Dom" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Wątki" }));
    expect(testHost().local.getItem("kalamo.timelineCols")).toBe("watki");
    expect(screen.getByText("Kolumny wątków pojawią się, gdy połączysz sceny z wątkami.")).toBeTruthy();
    await act(() => createLink(ids[1]!, thread, "scena-watek"));
    const dot = screen.getByRole("gridcell", { name: "Zaginiony list" });
    expect(dot.getAttribute("style")).toContain("background");

    view.unmount();
    render(<TimelineView />);
    expect(screen.getByRole("button", { name: "Wątki" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("says there are no scenes yet", async () => {
    await emptyNovel("czas");
    render(<TimelineView />);
    expect(screen.getByText("Nie ma jeszcze scen.")).toBeTruthy();
    expect(screen.queryByRole("grid")).toBeNull();
  });
});

it("a scene moved in story time changes whether a canon fact holds in it", async () => {
  const ids = await fiveScenes();
  // a fact that holds from the third scene on
  await createFact({ text: "Dom spłonął.", validFrom: ids[2]!, status: "confirmed" });
  const fact = Object.values(getState().canon)[0]!;
  const holds = () => factValidity(fact, ids[4]!, chronoPositions(getState().nodes, getState().scenes));
  expect(holds()).toBe("obowiazuje");
  const rows = () => timelineRows(getState().nodes, getState().scenes);
  await storeDrop(rows(), ids[4]!, { targetId: ids[0]!, position: "after" });
  expect(holds()).toBe("jeszcze-nie");
});

it("a drop between tied rows against book order spreads the scene and the rows below in one batch", async () => {
  const ids = await fiveScenes();
  // "Dwa" typed at 5 sits with "Pięć"; "Jeden" dropped between them comes before both in the book
  await updateScenePlan(ids[1]!, { chronoKey: 5 });
  const rows = () => timelineRows(getState().nodes, getState().scenes);
  expect(rows().map((r) => r.title)).toEqual(["Jeden", "Trzy", "Cztery", "Dwa", "Pięć"]);
  const exec = vi.spyOn(host, "exec");
  expect(await storeDrop(rows(), ids[0]!, { targetId: ids[1]!, position: "after" })).toBe(true);
  expect(exec).toHaveBeenCalledTimes(1);
  expect(rows().map((r) => r.title)).toEqual(["Trzy", "Cztery", "Dwa", "Jeden", "Pięć"]);
  expect(await keysInFile()).toEqual([5.3, 5, null, null, 5.7]);
  expect([getState().scenes[ids[0]!]!.chronoKey, getState().scenes[ids[4]!]!.chronoKey]).toEqual([5.3, 5.7]);
});
