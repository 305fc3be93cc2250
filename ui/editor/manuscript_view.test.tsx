// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getState, selectNode, setState } from "../data/app_state";
import { flushAll } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode, updateNode } from "../data/tree_ops";
import { useTestHost } from "../test/harness";
import { editorTestHooks } from "../test/render_hooks";
import { editorFor } from "./editor_registry";
import { ManuscriptView, SceneEditor } from "./manuscript_view";
import { doc, p, t } from "../doc/test_docs";

useTestHost();

editorTestHooks();

const texts = () => [...document.querySelectorAll(".manuscript .ProseMirror")].map((e) => e.textContent);

async function chapterWithScenes(): Promise<{ chapter: string; first: string; second: string }> {
  await createNovel("Rękopis");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  const second = await createNode("scene", chapter);
  await updateNode(chapter, { title: "Jesień" });
  await updateNode(first, { title: "Wyjazd" });
  await saveSceneText(first, doc(p(t("Pierwsza scena."))), "Pierwsza scena.", { words: 2, chars: 15 });
  await saveSceneText(second, doc(p(t("Druga scena."))), "Druga scena.", { words: 2, chars: 12 });
  return { chapter, first, second };
}

describe("manuscript view", () => {
  it("invites to choose a scene when nothing is selected, and makes one", async () => {
    await createNovel("Pusto");
    act(() => selectNode(null));
    render(<ManuscriptView />);
    expect(screen.getByText("Wybierz scenę")).toBeTruthy();
    expect(screen.getByText("Kliknij scenę albo rozdział w drzewie po lewej.")).toBeTruthy();
    fireEvent.click(screen.getByText("+ Nowa scena"));
    await waitFor(() => expect(document.querySelector(".manuscript .ProseMirror")).not.toBeNull());
    expect(Object.values(getState().nodes).filter((n) => n.kind === "scene")).toHaveLength(2);
  });

  it("shows a chapter as its title and every scene's own editor, and a separator opens the scene alone", async () => {
    const { chapter, first, second } = await chapterWithScenes();
    act(() => selectNode(chapter));
    render(<ManuscriptView />);
    await waitFor(() => expect(texts()).toEqual(["Pierwsza scena.", "Druga scena."]));
    expect(document.querySelector(".part-title")!.textContent).toBe("Jesień");
    expect([...document.querySelectorAll(".scene-separator")].map((b) => b.textContent)).toEqual(["Wyjazd", "Scena bez tytułu"]);
    expect(editorFor(first)).toBeDefined();
    expect(editorFor(second)).toBeDefined();

    act(() => void editorFor(second)!.commands.insertContentAt(editorFor(second)!.state.doc.content.size - 1, " Dopisek."));
    fireEvent.click(screen.getAllByTitle("Otwórz samą scenę")[0]!);
    await waitFor(() => expect(getState().selectedId).toBe(first));
    // Leaving for the scene wrote what was typed in the chapter.
    const { host } = await import("../host/api");
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [second])).toEqual([{ plain: "Druga scena. Dopisek." }]);
    await waitFor(() => expect(document.querySelector<HTMLInputElement>(".scene-title")!.value).toBe("Wyjazd"));
  });

  it.each([
    ["chapter", "Ten rozdział nie ma jeszcze scen.", "+ Scena"],
    ["act", "Ten akt nie ma jeszcze rozdziałów.", "+ Rozdział"],
  ] as const)("says so when a %s is empty", async (kind, text, button) => {
    await createNovel("Puste części");
    const id = await createNode(kind, null);
    act(() => selectNode(id));
    render(<ManuscriptView />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText(button)).toBeTruthy();
  });

  it("reads the view again when the reload counter rises", async () => {
    const { first } = await chapterWithScenes();
    render(<ManuscriptView />);
    await waitFor(() => expect(texts()).toEqual(["Pierwsza scena."]));
    await saveSceneText(first, doc(p(t("Zmieniona z zewnątrz."))), "x", { words: 3, chars: 1 });
    act(() => setState({ reloadNonce: getState().reloadNonce + 1 }));
    await waitFor(() => expect(texts()).toEqual(["Zmieniona z zewnątrz."]));
  });

  it("an editor made again for a document whose save is still pending shows what was typed", async () => {
    const { first } = await chapterWithScenes();
    const view = render(<SceneEditor sceneId={first} autoFocus={false} />);
    const editor = await waitFor(() => {
      const live = editorFor(first);
      if (!live) throw new Error("no editor yet");
      return live;
    });
    act(() => void editor.commands.insertContentAt(1, "Nowy początek. "));
    view.unmount();
    render(<SceneEditor sceneId={first} autoFocus={false} />);
    await waitFor(() => expect(document.querySelector(".ProseMirror")?.textContent).toBe("Nowy początek. Pierwsza scena."));
    await flushAll();
  });

  it("in a chapter shows scenes far from view as still text, and builds an editor when one comes near or is clicked", async () => {
    const { chapter, first, second } = await chapterWithScenes();
    const observed: Array<{ element: Element; fire: (hit: boolean) => void }> = [];
    class FakeObserver {
      constructor(private readonly callback: IntersectionObserverCallback) {}
      observe(element: Element) {
        observed.push({ element, fire: (hit) => this.callback([{ isIntersecting: hit, target: element } as IntersectionObserverEntry], this as never) });
      }
      disconnect() {}
      unobserve() {}
      takeRecords() {
        return [];
      }
    }
    const saved = globalThis.IntersectionObserver;
    globalThis.IntersectionObserver = FakeObserver as never;
    try {
      act(() => selectNode(chapter));
      render(<ManuscriptView />);
      await waitFor(() => expect(document.querySelectorAll(".manuscript .doc.still")).toHaveLength(2));
      expect([...document.querySelectorAll(".manuscript .doc")].map((e) => e.textContent)).toEqual(["Pierwsza scena.", "Druga scena."]);
      expect(editorFor(first)).toBeUndefined();

      act(() => observed[1]!.fire(true));
      await waitFor(() => expect(editorFor(second)).toBeDefined());
      expect(editorFor(second)!.getText()).toBe("Druga scena.");
      expect(editorFor(first)).toBeUndefined();

      fireEvent.mouseDown(document.querySelector(".manuscript .doc.still")!);
      await waitFor(() => expect(editorFor(first)).toBeDefined());
      expect(document.querySelectorAll(".manuscript .doc.still")).toHaveLength(0);
      expect(texts()).toEqual(["Pierwsza scena.", "Druga scena."]);
    } finally {
      globalThis.IntersectionObserver = saved;
    }
  });
});
