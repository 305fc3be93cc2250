// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { existsSync, readdirSync } from "node:fs";
import { basename, join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, setRightTab, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { DEFAULT_PREFS, prefsStore, setPrefs } from "../data/prefs";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel } from "../data/session";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { anchoredTexts, stubLayout } from "../ai/comment_test_kit";
import { storeComments } from "../ai/comments_store";
import { saveSceneDoc } from "../data/scene_text";
import { doc, p, t } from "../doc/test_docs";
import { editorFor } from "../editor/editor_registry";
import { App } from "./App";
import { SHORTCUTS } from "./help_topics";
import { TOUR_DONE_KEY } from "./tour";

const testHost = useTestHost();
let platform: FakePlatform;

beforeEach(() => {
  platform = useFakePlatform();
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});

afterEach(() => {
  cleanup();
  discardPendingSaves();
  vi.useRealTimers();
});

/** The app with a freshly created novel open and the tour already done. */
async function appWithNovel(title = "Okno", tourDone = true) {
  if (tourDone) testHost().local.setItem(TOUR_DONE_KEY, "1");
  await createNovel(title);
  const view = render(<App />);
  await screen.findByTitle("Menu projektu");
  return view;
}

const key = (k: string, mods: Partial<KeyboardEventInit> = {}) => act(() => void fireEvent.keyDown(window, { key: k, ...mods }));
const topBar = () => document.querySelector(".top-bar");

describe("the window as a whole", () => {
  it("titles the page by the open novel and takes over the close requests", async () => {
    render(<App />);
    expect(document.title).toBe("Kalamo");
    expect(platform.intercepting).toBe(true);
    expect(typeof window.__kalamoCloseRequested).toBe("function");
    await act(() => createNovel("Zimowa opowieść"));
    expect(document.title).toBe("Zimowa opowieść — Kalamo");
    expect(screen.getByTitle("Menu projektu").textContent).toBe("Zimowa opowieść ▾");
  });

  it("applies the theme to the page and cycles it light → dark → system", async () => {
    await appWithNovel();
    const button = screen.getByTitle("Motyw: jasny / ciemny / systemowy");
    expect([button.textContent, document.documentElement.dataset.theme]).toEqual(["◐", "light"]);
    fireEvent.click(button);
    expect([button.textContent, document.documentElement.dataset.theme]).toEqual(["☀", "light"]);
    fireEvent.click(button);
    expect([button.textContent, document.documentElement.dataset.theme]).toEqual(["☾", "dark"]);
    fireEvent.click(button);
    expect(prefsStore.getState().theme).toBe("system");
  });

  it("zooms the interface through the host with Ctrl and =, − and 0, keeping the novel's text size", async () => {
    await appWithNovel();
    await key("=", { ctrlKey: true });
    await key("+", { ctrlKey: true });
    expect(prefsStore.getState().uiScale).toBe(1.2);
    expect(platform.zoom.at(-1)).toBe(1.2);
    expect(document.documentElement.style.getPropertyValue("--editor-font-size")).toBe("16.67px");
    await key("-", { ctrlKey: true });
    expect(prefsStore.getState().uiScale).toBe(1.1);
    await key("0", { ctrlKey: true });
    expect(prefsStore.getState().uiScale).toBe(1);
    expect(platform.zoom.at(-1)).toBe(1);
  });
});

describe("comments waiting for their scene's text", () => {
  it("a finding stored while another view was shown is pinned once its scene opens in the text", async () => {
    stubLayout();
    await appWithNovel();
    const sceneId = getState().selectedId!;
    await act(async () => {
      setState({ view: "spojnosc" });
      await saveSceneDoc(sceneId, doc(p(t("Mira weszła do sali. Była spokojna."))));
      await storeComments(sceneId, [{ quote: "Była spokojna", category: "postacie", comment: "Wcześniej płakała.", confidence: "wysoka", refs: [] }], null);
    });
    const findingId = Object.keys(getState().comments)[0]!;
    await act(async () => setState({ view: "tekst" }));
    await vi.waitFor(() => expect(anchoredTexts(editorFor(sceneId)!)).toEqual({ [findingId]: "Była spokojna" }));
  });
});

describe("focus mode and keys", () => {
  it("F11 hides everything but the centre and brings it back; Escape leaves it, and does nothing outside it", async () => {
    await appWithNovel();
    await key("Escape");
    expect(prefsStore.getState().focus).toBe(false);
    expect(topBar()).not.toBeNull();
    await key("F11");
    expect(topBar()).toBeNull();
    expect(document.querySelector(".work-toolbar, .side-panel, .splitter")).toBeNull();
    expect(document.querySelector(".centre")).not.toBeNull();
    await key("F11");
    expect(topBar()).not.toBeNull();
    await key("F11");
    await key("Escape");
    expect(topBar()).not.toBeNull();
    fireEvent.click(screen.getByTitle("Tryb skupienia (F11)"));
    fireEvent.click(screen.getByRole("button", { name: "Wyjdź z trybu skupienia (Esc)" }));
    expect(prefsStore.getState().focus).toBe(false);
  });

  it("switches views by the tabs and steps back with Alt+←", async () => {
    await appWithNovel();
    const back = screen.getByTitle("Wstecz (Alt+←)") as HTMLButtonElement;
    expect(back.disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Plan" })));
    expect(getState().view).toBe("plan");
    expect(back.disabled).toBe(false);
    await act(async () => void fireEvent.keyDown(window, { key: "ArrowLeft", altKey: true }));
    await vi.waitFor(() => expect(getState().view).toBe("tekst"));
    expect((screen.getByTitle("Dalej (Alt+→)") as HTMLButtonElement).disabled).toBe(false);
  });

  it("the panel buttons show and hide the panels and are marked while theirs is shown", async () => {
    await appWithNovel();
    const left = screen.getByTitle("Panel lewy");
    const right = screen.getByTitle("Panel prawy");
    const marked = () => [left.classList.contains("on"), right.classList.contains("on")];
    expect(marked()).toEqual([true, false]);
    fireEvent.click(right);
    expect(marked()).toEqual([true, true]);
    expect(document.querySelector(".right-panel")).not.toBeNull();
    expect(within(document.querySelector(".right-tabs") as HTMLElement).getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Scena",
      "Uwagi",
      "Podgląd",
      "✦ AI",
    ]);
    fireEvent.click(left);
    expect(marked()).toEqual([false, true]);
    expect(document.querySelector(".left-panel")).toBeNull();
  });
});

describe("the splitters", () => {
  it.each([
    // Towards the centre widens: rightwards for the left panel, leftwards for the right one.
    ["left", "leftWidth", [[80, 340], [900, 600], [-500, 180]]],
    ["right", "rightWidth", [[-80, 400], [-900, 600], [500, 180]]],
  ] as const)("drag the %s panel's width, kept within 180–600 px and stored at once", async (side, key, moves) => {
    prefsStore.setState({ showRight: true, leftWidth: 260, rightWidth: 320 });
    await appWithNovel();
    const splitters = document.querySelectorAll(".splitter");
    const splitter = splitters[side === "left" ? 0 : splitters.length - 1]!;
    fireEvent.pointerDown(splitter, { clientX: 500, pointerId: 1 });
    for (const [dx, width] of moves) {
      fireEvent.pointerMove(splitter, { clientX: 500 + dx, pointerId: 1 });
      expect(prefsStore.getState()[key]).toBe(width);
      expect(JSON.parse(testHost().local.getItem("kalamo.prefs")!)[key]).toBe(width);
    }
    const panel = document.querySelector<HTMLElement>(side === "left" ? ".left-panel" : ".right-panel")!;
    expect(panel.style.width).toBe("180px");
    fireEvent.pointerUp(splitter, { pointerId: 1 });
    fireEvent.pointerMove(splitter, { clientX: 0, pointerId: 1 });
    expect(prefsStore.getState()[key]).toBe(180);
  });
});

describe("help and the tour", () => {
  it("F1 opens the help with one topic open at a time", async () => {
    await appWithNovel();
    await key("F1");
    const dialog = screen.getByRole("dialog", { name: "Pomoc" });
    const titles = () => within(dialog).getAllByRole("button", { expanded: true }).map((b) => b.textContent);
    expect(titles()).toEqual(["▾ Pisanie"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "▸ Planowanie" }));
    expect(titles()).toEqual(["▾ Planowanie"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "▾ Planowanie" }));
    expect(within(dialog).queryAllByRole("button", { expanded: true })).toEqual([]);
    // Every shortcut has its row, the first being F1.
    expect(within(dialog).getAllByRole("row")).toHaveLength(SHORTCUTS.length);
    expect(within(dialog.querySelector("tr")!).getAllByText("F1")[0]!.tagName).toBe("KBD");
    fireEvent.click(within(dialog.querySelector(".dialog-foot") as HTMLElement).getByRole("button", { name: "Zamknij" }));
    expect(getState().helpOpen).toBe(false);
    await key("F1");
    fireEvent.click(screen.getByRole("button", { name: "Uruchom samouczek" }));
    expect([getState().helpOpen, getState().tourOpen]).toEqual([false, true]);
  });

  it("starts 600 ms after the first window when due, walks by keys, and after skipping never starts by itself", async () => {
    await createNovel("Pierwsza");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const first = render(<App />);
    await act(() => vi.advanceTimersByTimeAsync(599));
    expect(screen.queryByRole("dialog", { name: "Samouczek" })).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    const tour = screen.getByRole("dialog", { name: "Samouczek" });
    expect(tour.textContent).toContain("1 / 4");
    expect(prefsStore.getState()).toMatchObject({ showLeft: true, showRight: true, focus: false });
    await key("ArrowRight");
    expect(tour.textContent).toContain("Tu piszesz");
    await key("ArrowLeft");
    await key("ArrowLeft");
    expect(tour.textContent).toContain("1 / 4");
    await key("Enter");
    await key("ArrowRight");
    await key("ArrowRight");
    expect(tour.textContent).toContain("Gotowe!");
    expect(within(tour).queryByRole("button", { name: "Pomiń" })).toBeNull();
    expect(document.activeElement?.textContent).toBe("Zaczynam!");
    await key("ArrowLeft");
    fireEvent.click(within(tour).getByRole("button", { name: "Pomiń" }));
    expect(getState().tourOpen).toBe(false);
    expect(testHost().local.getItem(TOUR_DONE_KEY)).toBe("1");
    first.unmount();

    render(<App />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.queryByRole("dialog", { name: "Samouczek" })).toBeNull();
  });

  it.each([
    ["Escape", () => key("Escape")],
    ["“Pomiń”", () => act(() => void fireEvent.click(screen.getByRole("button", { name: "Pomiń" })))],
  ])("ended with %s, the tour gives the keyboard back to where it was", async (_, end) => {
    await appWithNovel("Ognisko");
    // The new novel's editor takes the keyboard first; the author then moved it to the menu.
    await waitFor(() => expect(document.activeElement?.getAttribute("contenteditable")).toBe("true"));
    const menu = screen.getByTitle("Menu projektu");
    menu.focus();
    await act(async () => setState({ tourOpen: true }));
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Dalej"));
    await end();
    expect(getState().tourOpen).toBe(false);
    expect(document.activeElement).toBe(menu);
  });

  it("Escape ends the tour", async () => {
    await appWithNovel("Ucieczka");
    act(() => setState({ tourOpen: true }));
    await key("Escape");
    expect(getState().tourOpen).toBe(false);
    expect(testHost().local.getItem(TOUR_DONE_KEY)).toBe("1");
  });
});

describe("the error banner", () => {
  it("says what failed and whether changes wait; Ukryj hides it", async () => {
    await appWithNovel();
    act(() => reportError("Dysk jest pełny"));
    expect(screen.getByRole("alert").textContent).toBe("Nie udało się ukończyć operacji: Dysk jest pełny. Spróbuj ponowić operację.Ukryj");
    expect(screen.getByRole("status").textContent).toBe("BŁĄD ZAPISU");
    act(() => scheduleSave("k", () => undefined, 60_000));
    expect(screen.getByRole("alert").textContent).toContain(
      "Zmiany czekają na zapis; program spróbuje ponownie. Nie zamykaj aplikacji, dopóki zapis się nie powiedzie.",
    );
    act(() => discardPendingSaves());
    fireEvent.click(screen.getByRole("button", { name: "Ukryj" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(getState().saveError).toBeNull();
  });
});

describe("the project menu", () => {
  const menuTexts = () => [...document.querySelectorAll(".project-menu > *")].map((e) => e.textContent || "—");

  it("holds its entries in order; a click outside closes it", async () => {
    await appWithNovel();
    fireEvent.click(screen.getByTitle("Menu projektu"));
    expect(menuTexts()).toEqual([
      "Zmień tytuł powieści…",
      "Eksportuj…",
      "Importuj tekst (DOCX, MD, TXT)…",
      "Ustawienia AI…",
      "Wygląd i pisanie…",
      "—",
      "Pomoc i skróty (F1)",
      "Samouczek — wycieczka po programie",
      "Ostatnie sesje — co zrobione, co dalej",
      "—",
      "Zrób kopię zapasową teraz",
      "Kopie zapasowe i przywracanie…",
      "—",
      "Zamknij powieść (lista projektów)",
      "Usuń powieść…",
    ]);
    fireEvent.mouseDown(document.querySelector(".centre")!);
    expect(document.querySelector(".project-menu")).toBeNull();
  });

  it("opens the AI settings from the menu and from the AI panel’s ⚙, one dialog at a time", async () => {
    await appWithNovel("Ustawienia");
    const dialogs = () => screen.queryAllByRole("dialog", { name: "Ustawienia AI" });
    fireEvent.click(screen.getByTitle("Menu projektu"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Ustawienia AI…" }));
    expect(dialogs()).toHaveLength(1);
    fireEvent.click(within(dialogs()[0]!).getByRole("button", { name: "Gotowe" }));
    expect(dialogs()).toHaveLength(0);

    act(() => setRightTab("ai"));
    setPrefs({ showRight: true });
    fireEvent.click(await screen.findByRole("button", { name: "Ustawienia AI" }));
    expect(dialogs()).toHaveLength(1);
    expect(getState().aiSettingsOpen).toBe(true);
    fireEvent.click(within(dialogs()[0]!).getByRole("button", { name: "Zamknij" }));
    expect(getState().aiSettingsOpen).toBe(false);
  });

  it("makes a backup by hand and says so under the entries", async () => {
    await appWithNovel("Kopia");
    fireEvent.click(screen.getByTitle("Menu projektu"));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Zrób kopię zapasową teraz" })));
    await screen.findByText("Kopia zapasowa zrobiona.");
    const stem = basename(getState().project!.path, ".kalamo");
    expect(readdirSync(join(testHost().dataDir, "kopie", stem))).toEqual([expect.stringMatching(/__recznie\.kalamo$/)]);
  });

  it("renames the novel with a trimmed title, never a blank one", async () => {
    await appWithNovel("Stary tytuł");
    fireEvent.click(screen.getByTitle("Menu projektu"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Zmień tytuł powieści…" }));
    const dialog = screen.getByRole("dialog", { name: "Tytuł powieści" });
    const input = within(dialog).getByRole("textbox") as HTMLInputElement;
    expect(input.value).toBe("Stary tytuł");
    const save = within(dialog).getByRole("button", { name: "Zapisz" }) as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "  " } });
    expect(save.disabled).toBe(true);
    fireEvent.change(input, { target: { value: "  Nowy tytuł " } });
    await act(async () => fireEvent.click(save));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(getState().project!.name).toBe("Nowy tytuł");
    expect(document.title).toBe("Nowy tytuł — Kalamo");
  });

  it("removes the novel only after the author confirms", async () => {
    await appWithNovel("Do usunięcia");
    const path = getState().project!.path;
    const remove = async () => {
      fireEvent.click(screen.getByTitle("Menu projektu"));
      await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Usuń powieść…" })));
    };
    await remove();
    expect(platform.messages.at(-1)).toEqual({
      text: "Powieść „Do usunięcia” zniknie z listy. Plik zostanie przeniesiony do folderu „usuniete” w danych aplikacji, więc w razie pomyłki da się ją odzyskać.",
      options: expect.objectContaining({ title: "Usunąć powieść?", kind: "warning" }),
    });
    expect(getState().project).not.toBeNull();
    platform.answers.push("Yes");
    await remove();
    await vi.waitFor(() => expect(getState().project).toBeNull());
    expect(existsSync(path)).toBe(false);
    expect(readdirSync(join(testHost().dataDir, "usuniete"))).toHaveLength(1);
    expect(await screen.findByText("Nie masz jeszcze żadnej powieści.")).toBeTruthy();
  });

  it("closes the novel back to the project list, with its closing backup", async () => {
    await appWithNovel("Zamykana");
    const stem = basename(getState().project!.path, ".kalamo");
    fireEvent.click(screen.getByTitle("Menu projektu"));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Zamknij powieść (lista projektów)" })));
    await vi.waitFor(() => expect(document.querySelector(".project-item")?.textContent).toMatch(/^Zamykana/));
    expect(readdirSync(join(testHost().dataDir, "kopie", stem))).toEqual([expect.stringMatching(/__zamkniecie\.kalamo$/)]);
  });
});
