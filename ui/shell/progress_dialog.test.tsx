// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, setState } from "../data/app_state";
import { dayBefore } from "../data/goals";
import { DEFAULT_PREFS, prefsStore } from "../data/prefs";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { trashNode } from "../data/tree_ops";
import { sessionWritesDone } from "../data/work_session";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { App } from "./App";
import { ProgressDialog } from "./progress_dialog";
import { TOUR_DONE_KEY } from "./tour";

const testHost = useTestHost();
// Thursday 14 May 2026, afternoon.
const NOW = new Date(2026, 4, 14, 15, 0).getTime();

beforeEach(() => {
  useFakePlatform();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});
afterEach(async () => {
  cleanup();
  discardPendingSaves();
  await sessionWritesDone();
  vi.useRealTimers();
});

const counter = () => screen.getByTitle("Postępy i cele");
const words = (n: number) => Array.from({ length: n }, () => "słowo").join(" ");

async function write(sceneId: string, n: number): Promise<void> {
  const text = words(n);
  await saveSceneText(sceneId, doc(p(t(text))), text, countText(text));
}

async function openFromTopBar() {
  testHost().local.setItem(TOUR_DONE_KEY, "1");
  render(<App />);
  await act(async () => fireEvent.click(counter()));
  const dialog = await screen.findByRole("dialog", { name: "Postępy i cele" });
  await vi.waitFor(() => expect(dialog.querySelector("[data-ready]")).not.toBeNull());
  return dialog;
}

describe("“Postępy i cele”", () => {
  it("opens from the day counter after writing pending saves; a daily goal reaches the file and the top bar", async () => {
    await createNovel("Cele");
    const sceneId = getState().selectedId!;
    scheduleSave(`scene:${sceneId}`, () => write(sceneId, 12), 60_000);
    testHost().local.setItem(TOUR_DONE_KEY, "1");
    render(<App />);
    expect(counter().textContent).toBe("dziś +0· 0 słów");
    await act(async () => fireEvent.click(counter()));
    await screen.findByRole("dialog", { name: "Postępy i cele" });
    // Read afresh each time: the window may be drawn again while the project's figures arrive.
    const dialog = () => screen.getByRole("dialog", { name: "Postępy i cele" });
    await vi.waitFor(() => expect(counter().textContent).toBe("dziś +12· 12 słów"));
    const tile = (label: string) => within(dialog()).getByText(label).closest(".stat-tile")!.textContent;
    await vi.waitFor(() => expect(tile("Dziś")).toBe("Dziś12słów"));
    expect(tile("Cała powieść")).toBe("Cała powieść12słów0,0 str. znorm. · 0,0 ark.");

    const daily = () => within(dialog()).getByRole("spinbutton", { name: "Słów dziennie" }) as HTMLInputElement;
    expect(daily().value).toBe("");
    fireEvent.change(daily(), { target: { value: "500" } });
    await act(async () => fireEvent.keyDown(daily(), { key: "Enter" }));
    // The host answers in turn with the search index's reads that start with the window.
    await vi.waitFor(async () => expect(await host.query("SELECT value FROM meta WHERE key = 'goal_daily'")).toEqual([{ value: "500" }]), {
      timeout: 5000,
    });
    expect(counter().textContent).toBe("dziś 12/500· 12 słów");
    expect(tile("Dziś")).toBe("Dziś122% z 500");
    expect(within(dialog()).getByText("cel 500")).toBeTruthy();

    fireEvent.change(daily(), { target: { value: "abc" } });
    await act(async () => fireEvent.blur(daily()));
    await vi.waitFor(() => expect(getState().goals.daily).toBe(0));
    expect(counter().textContent).toBe("dziś +12· 12 słów");
  });

  it("draws a month: the tiles, the streak before today's writing, no bar for a negative day, labels and hover text", async () => {
    await createNovel("Miesiąc");
    const log: Record<string, number> = {
      [dayBefore(NOW, 1)]: 300,
      [dayBefore(NOW, 2)]: 1200,
      [dayBefore(NOW, 3)]: 80,
      [dayBefore(NOW, 4)]: -40,
      [dayBefore(NOW, 10)]: 700,
      [dayBefore(NOW, 40)]: 5000,
    };
    await host.exec(Object.entries(log).map(([day, w]) => ({ sql: "INSERT INTO writing_log (day, words) VALUES (?, ?)", params: [day, w] })));
    await host.exec([{ sql: "INSERT INTO meta (key, value) VALUES ('goal_weekly', '2000')" }]);
    setState((st) => ({ goals: { ...st.goals, weekly: 2000 } }));
    const dialog = await openFromTopBar();
    const tile = (label: string) => within(dialog).getByText(label).closest(".stat-tile")!.textContent;
    expect(tile("Seria")).toBe("Seria3dni pisania z rzędu");
    // From Monday 11 May on: 80 + 1200 + 300, nothing yet today.
    expect(tile("Ten tydzień")).toBe("Ten tydzień158079% z 2000");

    const days = [...dialog.querySelectorAll(".chart-day")];
    expect(days).toHaveLength(30);
    expect(days.map((d) => (d.querySelector(".chart-bar") ? 1 : 0)).join("")).toBe("0".repeat(19) + "1" + "0".repeat(6) + "1110");
    const bar = (back: number) => dialog.querySelector(`.chart-day[data-day="${dayBefore(NOW, back)}"] .chart-bar`) as HTMLElement | null;
    expect(bar(4)).toBeNull();
    expect(bar(0)).toBeNull();
    // The largest day, 1200, puts the top at 2000.
    expect([bar(2)!.style.height, bar(1)!.style.height, bar(10)!.style.height]).toEqual(["60%", "15%", "35%"]);
    expect([...dialog.querySelectorAll(".chart-grid span")].map((s) => s.textContent)).toEqual(["0", "1000", "2000"]);
    expect(within(dialog).queryByText(/^cel /)).toBeNull();

    const labels = [...dialog.querySelectorAll(".chart-labels span")].map((s) => s.textContent).filter((s) => s !== "");
    expect(labels).toEqual(["15.4", "20.4", "25.4", "30.4", "5.5", "10.5", "14.5"]);

    fireEvent.mouseEnter(dialog.querySelector(`.chart-day[data-day="${dayBefore(NOW, 4)}"]`)!);
    expect(dialog.querySelector(".day-chart-hover")!.textContent).toBe("−40 słów · nd, 10.05.2026");
    fireEvent.mouseEnter(dialog.querySelector(`.chart-day[data-day="${dayBefore(NOW, 2)}"]`)!);
    expect(dialog.querySelector(".day-chart-hover")!.textContent).toBe("1200 słów · wt, 12.05.2026");
  });

  it("without scenes reads an average of 0 words", async () => {
    await createNovel("Pusta");
    await trashNode(getState().selectedId!);
    render(<ProgressDialog onClose={() => undefined} />);
    expect(await screen.findByText("Sceny według etapu pracy (0, średnio 0 słów)")).toBeTruthy();
    expect(screen.getByText("Pomysł: 0")).toBeTruthy();
    expect(
      screen.getByText(
        "Liczone są słowa netto: dopisane minus skasowane w tekście scen. Tekst wklejony z innego pliku też się liczy jako dopisany tego dnia.",
      ),
    ).toBeTruthy();
  });
});
