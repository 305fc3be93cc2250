// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { forgetLastReplace } from "../data/replace_text";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode, updateNode } from "../data/tree_ops";
import { checkedDoc, type DocJSON } from "../doc/doc";
import { plainText } from "../doc/doc_text";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { FindReplaceDialog, REPLACE_SAVED, REPLACE_UNDONE, previewSummary, scopeScenes } from "./find_replace_dialog";

useTestHost();

cleanupAfterEach(forgetLastReplace);

async function save(sceneId: string, d: DocJSON): Promise<void> {
  const plain = plainText(checkedDoc(d));
  await saveSceneText(sceneId, d, plain, countText(plain));
}

/** Two chapters: "Pierwszy" with scenes A and B, "Drugi" with scene C. */
async function novel() {
  await createNovel("Zamiany");
  const a = getState().selectedId!;
  const ch1 = getState().nodes[a]!.parentId!;
  const b = await createNode("scene", ch1, a);
  const ch2 = await createNode("chapter", null, ch1);
  const c = await createNode("scene", ch2);
  for (const [id, title] of [
    [a, "A"],
    [b, "B"],
    [c, "C"],
    [ch1, "Pierwszy"],
  ] as const)
    await updateNode(id, { title });
  await save(a, doc(p(t("Kot, kotłownia, kot."))));
  await save(b, doc(p(t("kot i kot"))));
  await save(c, doc(p(t("kot"))));
  return { a, b, c, ch1, ch2 };
}

const plainOf = async (id: string) => String((await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [id]))[0]?.plain);

describe("the preview line", () => {
  it.each([
    [1, 1, "1 wystąpienie w 1 scenie."],
    [5, 3, "5 wystąpień w 3 scenach."],
    [22, 2, "22 wystąpienia w 2 scenach."],
    [12, 12, "12 wystąpień w 12 scenach."],
    [1, 21, "1 wystąpienie w 21 scenach."],
  ])("%i in %i", (total, scenes, text) => {
    expect(previewSummary(total, scenes)).toBe(text);
  });
});

describe("the scope", () => {
  it("takes the scene, its chapter in reading order, or the whole novel", async () => {
    const { a, b, c, ch1, ch2 } = await novel();
    const state = (selectedId: string | null) => ({ nodes: getState().nodes, selectedId });
    expect(scopeScenes(state(b), "scene")).toEqual([b]);
    expect(scopeScenes(state(b), "chapter")).toEqual([a, b]);
    expect(scopeScenes(state(ch2), "chapter")).toEqual([c]);
    expect(scopeScenes(state(ch1), "scene")).toEqual([]);
    expect(scopeScenes(state(null), "novel")).toEqual([a, b, c]);
  });
});

describe("the find and replace dialog", () => {
  it("previews, applies and undoes, refusing to close while writing", async () => {
    const { a } = await novel();
    selectNode(a);
    const onClose = vi.fn();
    render(<FindReplaceDialog onClose={onClose} />);
    const find = screen.getByLabelText("Znajdź");
    expect(document.activeElement).toBe(find);
    expect((screen.getByLabelText("Zakres zamiany") as HTMLSelectElement).value).toBe("novel");
    expect((screen.getByRole("button", { name: "Cofnij ostatnią zamianę" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(find, { target: { value: "kot" } });
    fireEvent.change(screen.getByLabelText("Zamień na"), { target: { value: "pies" } });
    fireEvent.click(screen.getByRole("button", { name: "Podgląd" }));
    await screen.findByText("5 wystąpień w 3 scenach.");
    const rows = [...document.querySelectorAll(".find-replace-rows li")].map((li) => li.textContent);
    expect(rows[0]).toBe("A · 2×【Kot → pies】, kotłownia, kot.");
    expect(rows).toHaveLength(3);

    fireEvent.click(screen.getByRole("button", { name: "Zastosuj zamiany" }));
    const close = screen.getByRole("button", { name: "Zamknij" }) as HTMLButtonElement;
    expect(close.disabled).toBe(true);
    expect((find as HTMLInputElement).closest("fieldset")!.disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.mouseDown(document.querySelector(".dialog-backdrop")!);
    await screen.findByText(REPLACE_SAVED);
    expect(onClose).not.toHaveBeenCalled();
    expect(await plainOf(a)).toBe("pies, kotłownia, pies.");
    expect(document.querySelector(".find-replace-preview")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Cofnij ostatnią zamianę" }));
    await screen.findByText(REPLACE_UNDONE);
    expect(await plainOf(a)).toBe("Kot, kotłownia, kot.");
    expect((screen.getByRole("button", { name: "Cofnij ostatnią zamianę" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });

  it("drops the preview on any change, and shows a failure in red", async () => {
    const { a } = await novel();
    selectNode(a);
    render(<FindReplaceDialog onClose={() => undefined} />);
    fireEvent.change(screen.getByLabelText("Znajdź"), { target: { value: "kot" } });
    fireEvent.change(screen.getByLabelText("Zakres zamiany"), { target: { value: "scene" } });
    fireEvent.click(screen.getByRole("button", { name: "Podgląd" }));
    await screen.findByText("2 wystąpienia w 1 scenie.");
    expect(document.querySelector(".find-replace-excerpt")!.textContent).toBe("【Kot → usuń】, kotłownia, kot.");
    fireEvent.click(screen.getByLabelText("Całe słowa"));
    expect(document.querySelector(".find-replace-preview")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Podgląd" }));
    await screen.findByText("3 wystąpienia w 1 scenie.");

    // The author writes in the scene after the preview.
    await act(() => save(a, doc(p(t("Kot i nic więcej.")))));
    fireEvent.click(screen.getByRole("button", { name: "Zastosuj zamiany" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toMatch(/^Tekst zmienił się od podglądu/);
    expect(alert.className).toBe("find-replace-error");
    expect(await plainOf(a)).toBe("Kot i nic więcej.");
  });

  it("offers the current scene only for a selected scene", async () => {
    const { ch2 } = await novel();
    selectNode(ch2);
    render(<FindReplaceDialog onClose={() => undefined} />);
    const options = [...(screen.getByLabelText("Zakres zamiany") as HTMLSelectElement).options];
    expect(options.map((o) => [o.textContent, o.disabled])).toEqual([
      ["Bieżąca scena", true],
      ["Rozdział", false],
      ["Cała powieść", false],
    ]);
    await waitFor(() => expect(getState().selectedId).toBe(ch2));
  });
});
