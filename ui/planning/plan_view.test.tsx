// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, setPlanMode, setState } from "../data/app_state";
import { createCard } from "../data/cards";
import { createLink } from "../data/links";
import { createNode, updateNode, updateScenePlan } from "../data/tree_ops";
import { childrenOf } from "../data/tree_rules";
import { emptyNovel, titledScene } from "../test/card_fixture";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { EMPTY_PLAN, PlanView } from "./plan_view";

useTestHost();
cleanupAfterEach();

/** Act "Początek" with chapters R1 (scenes a, b, c) and R2 (scene d); chapter R3 (empty) at the top level. */
async function novel() {
  await emptyNovel();
  const act1 = await createNode("act", null);
  await updateNode(act1, { title: "Początek" });
  const r1 = await createNode("chapter", act1);
  const r2 = await createNode("chapter", act1);
  const r3 = await createNode("chapter", null);
  const ids = { act1, r1, r2, r3, a: await titledScene(r1, "a"), b: await titledScene(r1, "b"), c: await titledScene(r1, "c"), d: await titledScene(r2, "d") };
  await updateScenePlan(ids.b, { status: "szkic", timeLabel: "noc" });
  return ids;
}

/** A drag over el at x; jsdom has no DragEvent, so a mouse event carries the pointer. Answers whether the drop was refused. */
function dragOver(el: Element, clientX = 0): boolean {
  return fireEvent(el, new MouseEvent("dragover", { bubbles: true, cancelable: true, clientX }));
}

const cardTitles = (container: HTMLElement) => [...container.querySelectorAll(".scene-card-title")].map((e) => e.textContent);
const sceneIds = (chapter: string) => childrenOf(getState().nodes, chapter).map((n) => n.id);

/** Stands in for the page's intersection observer: the test tells each watched element when it comes near the view. */
function watchIntersections() {
  const watched: { target: Element; callback: IntersectionObserverCallback }[] = [];
  class Watcher {
    constructor(private callback: IntersectionObserverCallback) {}
    observe(target: Element) {
      watched.push({ target, callback: this.callback });
    }
    disconnect() {}
  }
  const saved = globalThis.IntersectionObserver;
  globalThis.IntersectionObserver = Watcher as unknown as typeof IntersectionObserver;
  return { watched, restore: () => (globalThis.IntersectionObserver = saved) };
}

describe("the plan view", () => {
  it("switches modes and shows the add buttons and filters only for the cards and the outline", async () => {
    await novel();
    setPlanMode("karty");
    const view = render(<PlanView />);
    expect(screen.getByRole("tab", { name: "Karty" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tab", { name: "Oś czasu" }).getAttribute("title")).toBe(
      "Kolejność wydarzeń w świecie, niezależna od kolejności w książce",
    );
    expect(cardTitles(view.container)).toEqual(["a", "b", "c", "d"]);
    expect(screen.getByText("+ Akt")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Wątki" }));
    expect(getState().planMode).toBe("watki");
    expect(screen.queryByText("+ Akt")).toBeNull();
    expect(screen.queryByLabelText("Filtr statusu")).toBeNull();

    fireEvent.click(screen.getByRole("tab", { name: "Konspekt" }));
    const rows = [...view.container.querySelectorAll("tbody tr")].map((r) => r.textContent);
    expect(rows).toEqual(["Początek", "Rozdział 1", "1aPomysł", "2bnocSzkic", "3cPomysł", "Rozdział 2", "4dPomysł", "Rozdział 3"]);
  });

  it("shows no act or chapter when no scene passes, and clearing the filters brings everything back", async () => {
    await novel();
    setPlanMode("karty");
    const view = render(<PlanView />);
    fireEvent.change(screen.getByLabelText("Filtr statusu"), { target: { value: "gotowa" } });
    expect(screen.getByText(EMPTY_PLAN)).toBeTruthy();
    expect(view.container.querySelector(".board-chapter")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Konspekt" }));
    expect(screen.getByText(EMPTY_PLAN)).toBeTruthy();
    expect(view.container.querySelector("table")).toBeNull();

    fireEvent.click(screen.getByText("Wyczyść filtry"));
    expect(screen.queryByText("Wyczyść filtry")).toBeNull();
    expect(view.container.querySelectorAll("tbody tr")).toHaveLength(8);
  });

  it("filters by a character in one scene: its chapter with that scene alone, numbered 1", async () => {
    const ids = await novel();
    const ola = await createCard("postac", "t-postac", "Ola");
    await createLink(ids.c, ola, "scena-postac");
    setPlanMode("konspekt");
    const view = render(<PlanView />);
    fireEvent.change(screen.getByLabelText("Filtr postaci"), { target: { value: ola } });
    expect([...view.container.querySelectorAll("tbody tr")].map((r) => r.textContent)).toEqual(["Początek", "Rozdział 1", "1cPomysł"]);
  });

  it("moves a card dropped on the right half of the last card of another chapter to the end of that chapter", async () => {
    const ids = await novel();
    setPlanMode("karty");
    const view = render(<PlanView />);
    const card = (id: string) => view.container.querySelector(`.scene-card[data-id="${id}"]`)!;
    card(ids.d).getBoundingClientRect = () => new DOMRect(100, 0, 200, 120);

    fireEvent.dragStart(card(ids.a));
    expect(card(ids.a).classList.contains("dragging")).toBe(true);
    // Over itself the move rule finds no place: the card does not accept the drop.
    expect(dragOver(card(ids.a), 10)).toBe(true);
    // The left half of d: before it; the right half: after it.
    expect(dragOver(card(ids.d), 199)).toBe(false);
    expect(card(ids.d).classList.contains("drop-before")).toBe(true);
    expect(dragOver(card(ids.d), 250)).toBe(false);
    expect(card(ids.d).classList.contains("drop-after")).toBe(true);
    await act(async () => {
      fireEvent.drop(card(ids.d));
    });
    await waitFor(() => expect(sceneIds(ids.r2)).toEqual([ids.d, ids.a]));
    expect(sceneIds(ids.r1)).toEqual([ids.b, ids.c]);
    const [row] = await host.query("SELECT parent_id FROM node WHERE id = ?", [ids.a]);
    expect(row!.parent_id).toBe(ids.r2);
    expect(view.container.querySelector(".dragging, .drop-after, .drop-before")).toBeNull();
  });

  it("drops into an empty chapter on its add card, and the left half of a card goes before it", async () => {
    const ids = await novel();
    setPlanMode("karty");
    const view = render(<PlanView />);
    const card = (id: string) => view.container.querySelector(`.scene-card[data-id="${id}"]`)!;
    const addCards = view.container.querySelectorAll(".board-add-card");

    fireEvent.dragStart(card(ids.b));
    expect(dragOver(addCards[2]!)).toBe(false);
    expect(addCards[2]!.classList.contains("drop-inside")).toBe(true);
    await act(async () => {
      fireEvent.drop(addCards[2]!);
    });
    await waitFor(() => expect(sceneIds(ids.r3)).toEqual([ids.b]));

    card(ids.a).getBoundingClientRect = () => new DOMRect(0, 0, 200, 120);
    fireEvent.dragStart(card(ids.c));
    expect(dragOver(card(ids.a), 20)).toBe(false);
    expect(card(ids.a).classList.contains("drop-before")).toBe(true);
    await act(async () => {
      fireEvent.drop(card(ids.a));
    });
    await waitFor(() => expect(sceneIds(ids.r1)).toEqual([ids.c, ids.a]));
  });

  it("selects on a click and opens the text on a double click", async () => {
    const ids = await novel();
    setPlanMode("karty");
    setState({ view: "plan" });
    const view = render(<PlanView />);
    const card = view.container.querySelector(`.scene-card[data-id="${ids.c}"]`)!;
    fireEvent.click(card);
    expect(getState().selectedId).toBe(ids.c);
    expect(card.classList.contains("selected")).toBe(true);
    await act(async () => {
      fireEvent.doubleClick(view.container.querySelector(`.scene-card[data-id="${ids.d}"]`)!);
    });
    await waitFor(() => expect(getState().view).toBe("tekst"));
    expect(getState().selectedId).toBe(ids.d);
  });
});

describe("a long board", () => {
  it("draws the first chapters at once and the others when they come near the view", async () => {
    await emptyNovel();
    const chapters: string[] = [];
    for (let i = 0; i < 8; i++) {
      const chapter = await createNode("chapter", null);
      await createNode("scene", chapter);
      chapters.push(chapter);
    }
    const { watched, restore } = watchIntersections();
    try {
      setPlanMode("karty");
      const view = render(<PlanView />);
      expect(view.container.querySelectorAll(".scene-card")).toHaveLength(6);
      expect(view.container.querySelectorAll(".board-grid-pending")).toHaveLength(2);
      const seventh = watched.find((w) => w.target.contains(screen.getAllByText("Rozdział 7")[0]!))!;
      act(() => seventh.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
      expect(view.container.querySelectorAll(".scene-card")).toHaveLength(7);
      expect(view.container.querySelectorAll(".board-grid-pending")).toHaveLength(1);
    } finally {
      restore();
    }
  });

  it("drops the cards of a chapter that goes far from the view, keeping its height, but not while one of them is dragged or focused", async () => {
    await emptyNovel();
    for (let i = 0; i < 3; i++) await createNode("scene", await createNode("chapter", null));
    const { watched, restore } = watchIntersections();
    try {
      setPlanMode("karty");
      render(<PlanView />);
      const chapter = (n: number) => watched.filter((w) => w.target.contains(screen.getAllByText(`Rozdział ${n}`)[0]!)).pop()!;
      const tell = (n: number, isIntersecting: boolean) =>
        act(() => chapter(n).callback([{ isIntersecting } as IntersectionObserverEntry], {} as IntersectionObserver));
      const cardOf = (n: number) => chapter(n).target.querySelector(".scene-card");

      chapter(1).target.querySelector(".board-grid")!.getBoundingClientRect = () => new DOMRect(0, 0, 800, 432);
      tell(1, false);
      expect(cardOf(1)).toBeNull();
      expect((chapter(1).target.querySelector(".board-grid-pending") as HTMLElement).style.height).toBe("432px");
      tell(1, true);
      expect(cardOf(1)).not.toBeNull();

      // A card being dragged stays until the drag ends; a far chapter is not drawn for it.
      tell(3, false);
      fireEvent.dragStart(cardOf(2)!);
      tell(2, false);
      expect(cardOf(2)).not.toBeNull();
      expect(cardOf(3)).toBeNull();
      fireEvent.dragEnd(cardOf(2)!);
      expect(cardOf(2)).toBeNull();

      // So does the chapter the keyboard is in.
      tell(2, true);
      const trash = chapter(2).target.querySelector<HTMLButtonElement>(".scene-card-trash")!;
      act(() => trash.focus());
      tell(2, false);
      expect(cardOf(2)).not.toBeNull();
      act(() => trash.blur());
      expect(cardOf(2)).toBeNull();
    } finally {
      restore();
    }
  });
});
