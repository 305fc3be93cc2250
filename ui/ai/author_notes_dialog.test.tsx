// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { getState, setState } from "../data/app_state";
import { prefsStore } from "../data/prefs";
import { createNovel } from "../data/session";
import { createNode, trashNode, updateNode } from "../data/tree_ops";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { AuthorNotesDialog, NOTES_EMPTY } from "./author_notes_dialog";
import { addAuthorNote, storeComments } from "./comments_store";

useTestHost();

cleanupAfterEach();

/** Scenes "Karczma" and "Las" (the latter later trashed) with notes, and an AI comment. */
async function notes() {
  await createNovel("Uwagi");
  const inn = getState().selectedId!;
  const forest = await createNode("scene", getState().nodes[inn]!.parentId, inn);
  await updateNode(inn, { title: "Karczma" });
  await updateNode(forest, { title: "Las" });
  const range = { from: 1, to: 2 };
  const first = (await addAuthorNote(inn, range, "Mira weszła", "Sprawdzić ŻÓŁTY szal\ndrugi wiersz", null))!;
  const second = (await addAuthorNote(inn, range, "Karczmarz", "Za szybko", null))!;
  const gone = (await addAuthorNote(forest, range, "drzewa", "Opisać las", null))!;
  await storeComments(inn, [{ quote: "Mira", category: "styl", comment: "Uwaga AI", suggestion: "" }], null);
  await trashNode(forest);
  return { inn, first, second, gone };
}

const entries = () => [...document.querySelectorAll(".author-note-entry")].map((e) => e.querySelector(".author-note-body")!.textContent);

describe("the author's notes of the novel", () => {
  it("lists open notes of live scenes, filtered in Polish lower case, the closed ones on request", async () => {
    const { second } = await notes();
    await host.exec([{ sql: "UPDATE ai_comment SET status = 'resolved' WHERE id = ?", params: [second] }]);
    setState((s) => ({ comments: { ...s.comments, [second]: { ...s.comments[second]!, status: "resolved" } } }));
    render(<AuthorNotesDialog onClose={() => undefined} />);
    expect(screen.getByRole("dialog", { name: "Uwagi do całej powieści" })).toBeTruthy();
    expect(screen.getByRole("heading").textContent).toBe("Uwagi autora · cała powieść");
    expect(entries()).toEqual(["Sprawdzić ŻÓŁTY szal\ndrugi wiersz"]);
    fireEvent.click(screen.getByLabelText("Pokaż także zamknięte"));
    expect(entries()).toEqual(["Sprawdzić ŻÓŁTY szal\ndrugi wiersz", "Za szybko"]);
    expect(screen.getByRole("button", { name: "Otwórz ponownie" })).toBeTruthy();

    const filter = screen.getByPlaceholderText("Filtruj uwagi…");
    fireEvent.change(filter, { target: { value: "żółty" } });
    expect(entries()).toEqual(["Sprawdzić ŻÓŁTY szal\ndrugi wiersz"]);
    // The quote is searched too.
    fireEvent.change(filter, { target: { value: "KARCZMARZ" } });
    expect(entries()).toEqual(["Za szybko"]);
    fireEvent.change(filter, { target: { value: "las" } });
    expect(screen.getByText(NOTES_EMPTY)).toBeTruthy();
  });

  it("closes and reopens a note through its status", async () => {
    const { first } = await notes();
    render(<AuthorNotesDialog onClose={() => undefined} />);
    fireEvent.click(screen.getAllByRole("button", { name: "✓ Zrobione" })[0]!);
    await waitFor(() => expect(getState().comments[first]!.status).toBe("resolved"));
    expect(await host.query("SELECT status FROM ai_comment WHERE id = ?", [first])).toEqual([{ status: "resolved" }]);
    expect(entries()).toEqual(["Za szybko"]);
    fireEvent.click(screen.getByLabelText("Pokaż także zamknięte"));
    fireEvent.click(screen.getByRole("button", { name: "Otwórz ponownie" }));
    await waitFor(() => expect(getState().comments[first]!.status).toBe("open"));
    expect(await host.query("SELECT status FROM ai_comment WHERE id = ?", [first])).toEqual([{ status: "open" }]);
  });

  it("opens the scene on the note with the notes tab shown, and closes", async () => {
    const { inn, second } = await notes();
    setState({ selectedId: null, rightTab: "scena", view: "plan" });
    prefsStore.setState({ showRight: false });
    const onClose = vi.fn();
    render(<AuthorNotesDialog onClose={onClose} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Karczma" })[1]!);
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(getState().selectedId).toBe(inn));
    expect(getState()).toMatchObject({ activeComment: second, rightTab: "uwagi", view: "tekst" });
    expect(getState().highlight).toEqual({ sceneId: inn, query: "Karczmarz", commentId: second });
    expect(prefsStore.getState().showRight).toBe(true);
  });
});
