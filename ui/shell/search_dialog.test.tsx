// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, setState } from "../data/app_state";
import { createCard, setCardValue } from "../data/cards";
import { CHARACTER_TEMPLATE } from "../data/card_kinds";
import { memoryStore } from "../data/local_store";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { resetSearchIndex } from "../data/search_index";
import { createNovel, loadNovel } from "../data/session";
import { setSessionStore } from "../data/session_store";
import { updateNode, updateScenePlan } from "../data/tree_ops";
import { sessionWritesDone } from "../data/work_session";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { stubLayout } from "../test/render_hooks";
import { editorFor } from "../editor/editor_registry";
import { App } from "./App";
import { FIRST_HITS, SEARCH_HINT, SEARCH_KEY, SEARCH_PLACEHOLDER } from "./search_dialog";
import { TOUR_DONE_KEY } from "./tour";

const testHost = useTestHost();
let session = memoryStore();

// The editor scrolls a found phrase into view; jsdom lays nothing out.
beforeAll(stubLayout);

beforeEach(() => {
  useFakePlatform();
  session = memoryStore();
  setSessionStore(session);
});
afterEach(async () => {
  cleanup();
  discardPendingSaves();
  await sessionWritesDone();
  resetSearchIndex();
});

async function saveText(sceneId: string, text: string): Promise<void> {
  await saveSceneText(sceneId, doc(p(t(text))), text, countText(text));
}

/** The novel of the search journey: a scene about Łódź and a character born there. */
async function lodzNovel(): Promise<{ sceneId: string; cardId: string }> {
  await createNovel("Noc");
  const sceneId = getState().selectedId!;
  await updateNode(sceneId, { title: "Łódź nocą" });
  await updateScenePlan(sceneId, { goal: "Dotrzeć do Łodzi" });
  await saveText(sceneId, "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ.");
  const cardId = await createCard("postac", CHARACTER_TEMPLATE, "Anna");
  await setCardValue(cardId, "biografia", "Urodzony w Łodzi.");
  return { sceneId, cardId };
}

async function openSearch(how: "button" | "key" = "button"): Promise<HTMLElement> {
  if (!document.querySelector(".main-window")) {
    testHost().local.setItem(TOUR_DONE_KEY, "1");
    render(<App />);
    // The scene's editor takes the focus once its text is read: let it, before the dialog takes it.
    if (getState().view === "tekst" && getState().selectedId) {
      await vi.waitFor(() => expect(document.activeElement?.classList.contains("ProseMirror")).toBe(true));
    }
  }
  const button = await screen.findByTitle("Szukaj w całym projekcie (Ctrl+F)");
  await act(async () => {
    if (how === "button") fireEvent.click(button);
    else fireEvent.keyDown(window, { key: "f", ctrlKey: true });
  });
  return screen.findByRole("dialog", { name: "Szukaj" });
}

const input = (dialog: HTMLElement) => within(dialog).getByPlaceholderText(SEARCH_PLACEHOLDER) as HTMLInputElement;

async function type(dialog: HTMLElement, query: string): Promise<void> {
  await act(async () => fireEvent.change(input(dialog), { target: { value: query } }));
}

async function loaded(dialog: HTMLElement): Promise<void> {
  await vi.waitFor(() => expect(dialog.querySelector(".search-results[data-query]")).not.toBeNull());
}

const status = (dialog: HTMLElement) => dialog.querySelector(".search-status")?.textContent;

describe("the search dialog", () => {
  it("writes pending saves first, then finds lodz six times in two places, grouped, with the matches marked", async () => {
    const { sceneId } = await lodzNovel();
    // A word typed a moment ago, not yet saved.
    scheduleSave(`scene:${sceneId}`, () => saveText(sceneId, "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ. Żuraw."), 60_000);
    const dialog = await openSearch();
    expect(status(dialog)).toBe("Wczytuję…");
    expect(document.activeElement).toBe(input(dialog));
    await loaded(dialog);
    expect(status(dialog)).toBe(SEARCH_HINT);

    await type(dialog, "l");
    expect(status(dialog)).toBe(SEARCH_HINT);
    expect(dialog.querySelectorAll(".search-hit")).toHaveLength(0);

    await type(dialog, " lodz ");
    expect(status(dialog)).toBe("Znaleziono 6 razy w 2 miejscach.");
    expect([...dialog.querySelectorAll(".search-group h3")].map((h) => h.textContent)).toEqual(["Sceny (1)", "Postacie (1)"]);
    const [scene, card] = [...dialog.querySelectorAll(".search-hit")];
    expect(scene!.querySelector(".search-hit-head")!.textContent).toBe("Łódź nocą · Rozdział 1 · 5×");
    expect(scene!.querySelector("b")!.textContent).toBe("Łódź nocą");
    expect([...scene!.querySelectorAll(".search-snippet")].map((s) => s.textContent)).toEqual([
      "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ. Żuraw.",
      "Wrócił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ. Żuraw.",
      "…cił do Łodzi. Łódź spała, a na murze ktoś napisał LODZ. Żuraw.",
    ]);
    expect([...scene!.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["Łodz", "Łódź", "LODZ"]);
    expect(card!.textContent).toBe("Anna · PostaćBiografia: Urodzony w Łodzi.");

    await type(dialog, "zuraw");
    expect(status(dialog)).toBe("Znaleziono 1 razy w 1 miejscach.");
    await type(dialog, "wieloryb");
    expect(status(dialog)).toBe("Nic nie znaleziono.");
  });

  it("opens the scene with Enter, asking the editor to select the trimmed query, and keeps the query for the run", async () => {
    const { sceneId } = await lodzNovel();
    setState({ view: "postacie" });
    let dialog = await openSearch("key");
    await loaded(dialog);
    await type(dialog, "  lodz ");
    await act(async () => fireEvent.keyDown(input(dialog), { key: "Enter" }));
    await vi.waitFor(() => expect(getState().view).toBe("tekst"));
    expect(screen.queryByRole("dialog", { name: "Szukaj" })).toBeNull();
    expect(getState().selectedId).toBe(sceneId);
    expect(session.getItem(SEARCH_KEY)).toBe("  lodz ");
    // The editor selects the first match of the query, as written.
    await vi.waitFor(() => {
      const editor = editorFor(sceneId)!;
      const { from, to } = editor.state.selection;
      expect(editor.state.doc.textBetween(from, to)).toBe("Łodz");
    });

    dialog = await openSearch();
    const field = input(dialog);
    expect(field.value).toBe("  lodz ");
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 7]);
    await act(async () => fireEvent.keyDown(field, { key: "Escape" }));
    expect(screen.queryByRole("dialog", { name: "Szukaj" })).toBeNull();
  });

  it("opens a card hit out of the maps, and Enter opens the first hit as drawn, not the first in the book's order", async () => {
    await createNovel("Karty");
    // A note loaded before the character: in the book's order it comes first, but the character is drawn first.
    const note = await createCard("notatka", null, "Wyprawa do Łodzi");
    const character = await createCard("postac", CHARACTER_TEMPLATE, "Anna z Łodzi");
    setState({ view: "tekst" });
    let dialog = await openSearch();
    await loaded(dialog);
    await type(dialog, "lodz");
    expect([...dialog.querySelectorAll(".search-group h3")].map((h) => h.textContent)).toEqual(["Postacie (1)", "Notatki (1)"]);
    await act(async () => fireEvent.keyDown(input(dialog), { key: "Enter" }));
    await vi.waitFor(() => expect(getState().view).toBe("postacie"));
    expect(getState().entitySel.postac).toBe(character);

    setState({ worldMap: true, charMap: true });
    dialog = await openSearch();
    await loaded(dialog);
    const noteHit = [...dialog.querySelectorAll(".search-hit")].find((h) => h.textContent!.startsWith("Wyprawa"))!;
    await act(async () => fireEvent.click(noteHit));
    await vi.waitFor(() => expect(getState().view).toBe("notatki"));
    expect(getState().entitySel.notatka).toBe(note);
    expect([getState().worldMap, getState().charMap]).toEqual([false, false]);
  });

  it("sends a failed read to the error display and stays empty", async () => {
    await lodzNovel();
    const dialog = await openSearch();
    await loaded(dialog);
    await act(async () => fireEvent.keyDown(input(dialog), { key: "Escape" }));
    resetSearchIndex();
    // The project file is gone from under the window: the texts cannot be read.
    await host.closeProject();
    const again = await openSearch();
    await vi.waitFor(() => expect(getState().saveError).toBe("Żaden projekt nie jest otwarty"));
    await type(again, "lodz");
    expect(again.querySelector(".search-status")).toBeNull();
    expect(again.querySelectorAll(".search-hit")).toHaveLength(0);
  });

  it("draws the first screen of many hits at once and the rest after it", async () => {
    await createNovel("Tłum");
    const rows = Array.from({ length: 90 }, (_, i) => i);
    await host.exec(
      rows.map((i) => ({
        sql: "INSERT INTO entity (id, kind, name, fields, tags, folder, sort_key, created_at, updated_at) VALUES (?, 'postac', ?, '{}', '[]', '', ?, 1, 1)",
        params: [`K${String(i).padStart(3, "0")}`, `Kowalski ${i}`, `a${String(i).padStart(3, "0")}`],
      })),
    );
    await loadNovel(getState().project!.path);
    const dialog = await openSearch();
    await loaded(dialog);
    await type(dialog, "kowal");
    expect(dialog.querySelector(".search-group h3")!.textContent).toBe("Postacie (90)");
    expect(dialog.querySelectorAll(".search-hit").length).toBeGreaterThanOrEqual(FIRST_HITS);
    expect(dialog.querySelectorAll(".search-hit").length).toBeLessThan(90);
    await vi.waitFor(() => expect(dialog.querySelectorAll(".search-hit")).toHaveLength(90));
  });
});
