import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, setState } from "../data/app_state";
import { DEFAULT_PREFS, prefsStore, setPrefs } from "../data/prefs";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { memoryStore, setLocalStore } from "../data/local_store";
import { changeLayout, changeView, offeredTabs, shownTab, showPreviewBeside } from "./views";

beforeEach(() => {
  setLocalStore(memoryStore());
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
  setState({ view: "tekst", showTrash: false, rightTab: "scena", saveError: null, saveStatus: "saved" });
});
afterEach(() => discardPendingSaves());

describe("layouts", () => {
  it.each([
    ["pisanie", false, "tekst", "scena"],
    ["planowanie", true, "plan", "scena"],
    ["redakcja", true, "tekst", "uwagi"],
  ] as const)("%s shows the left panel, right panel %s, view %s, tab %s", async (layout, right, view, tab) => {
    setPrefs({ showLeft: false, showRight: !right, focus: true });
    setState({ view: "spojnosc", rightTab: "podglad", showTrash: true });
    await changeLayout(layout);
    expect(prefsStore.getState()).toMatchObject({ layout, showLeft: true, showRight: right, focus: false });
    expect(getState()).toMatchObject({ view, rightTab: tab, showTrash: false });
  });

  it("keeps everything as it was when pending saves cannot be written", async () => {
    setState({ view: "plan" });
    scheduleSave("k", () => Promise.reject("brak miejsca"), 60_000);
    await changeLayout("pisanie");
    expect(getState()).toMatchObject({ view: "plan", saveError: "brak miejsca" });
    expect(prefsStore.getState().layout).toBe("pisanie"); // the default, never written
    expect(prefsStore.getState().showRight).toBe(false);
  });
});

describe("switching views", () => {
  it("writes pending saves before the view changes and leaves the trash", async () => {
    const order: string[] = [];
    scheduleSave("k", () => void order.push(`saved in ${getState().view}`), 60_000);
    setState({ showTrash: true });
    await changeView("plan");
    expect(order).toEqual(["saved in tekst"]);
    expect(getState()).toMatchObject({ view: "plan", showTrash: false });
  });

  it("stays on the view when the saves fail", async () => {
    scheduleSave("k", () => Promise.reject("zapis nieudany"), 60_000);
    await changeView("postacie");
    expect(getState()).toMatchObject({ view: "tekst", saveError: "zapis nieudany", saveStatus: "error" });
  });
});

describe("right tabs", () => {
  it("offers the AI tab only while the assistant is on, and shows the scene tab for a remembered AI tab", () => {
    expect(offeredTabs(true).map((t) => t.label)).toEqual(["Scena", "Uwagi", "Podgląd", "✦ AI"]);
    expect(offeredTabs(false).map((t) => t.id)).toEqual(["scena", "uwagi", "podglad"]);
    expect(shownTab("ai", false)).toBe("scena");
    expect(shownTab("ai", true)).toBe("ai");
    expect(shownTab("uwagi", false)).toBe("uwagi");
  });

  it("the preview beside the text opens the right panel on the preview tab", () => {
    showPreviewBeside();
    expect(prefsStore.getState().showRight).toBe(true);
    expect(getState().rightTab).toBe("podglad");
  });
});
