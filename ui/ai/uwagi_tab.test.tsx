// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { updateAiSettings } from "../data/ai_settings";
import { getState, selectNode, setState } from "../data/app_state";
import { discardPendingSaves, flushAll } from "../data/save_queue";
import { createNode, updateNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { TextSelection } from "@tiptap/pm/state";
import { host, secrets } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, textAnswer } from "../test/ai_standin.mjs";
import { API_KEY_NAME } from "./api_key";
import { MISSING_ANCHOR, NOT_FOUND } from "./comment_card";
import { anchoredTexts, openSceneEditor, sceneWith, stubLayout } from "./comment_test_kit";
import { addAuthorNote, setCommentStatus, storeComments, type ReturnedComment } from "./comments_store";
import { commentThread, loadThread } from "./threads";
import { ADD_NOTE, EMPTY_LIST, EMPTY_LIST_AI, NO_SCENE, SELECT_FIRST, UwagiTab, VARIANT_NOTICE } from "./uwagi_tab";

useTestHost();
const service = useAiService({ key: false });

beforeAll(async () => {
  stubLayout();
});

afterEach(async () => {
  cleanup();
  discardPendingSaves();
});

const TEXT = doc(p(t("Mira weszła do karczmy. Nikt nie podniósł wzroku.")), p(t("Karczmarz milczał jak grób.")));

const ai = (quote: string, category = "styl", extra: Partial<ReturnedComment> = {}): ReturnedComment => ({
  quote,
  category,
  comment: `Uwaga o: ${quote}`,
  suggestion: "",
  ...extra,
});

const cards = () => [...document.querySelectorAll(".uwagi-list .comment-card")] as HTMLElement[];
const quotes = () => cards().map((c) => c.querySelector(".comment-quote")!.textContent);
const cardOf = (quote: string) => cards().find((c) => c.querySelector(".comment-quote")!.textContent === `„${quote}”`)!;
const idOf = (quote: string) => Object.values(getState().comments).find((c) => c.quote === quote)!.id;

/** The scene with its editor and the tab, and the given comments stored and pinned. */
async function shown(items: ReturnedComment[] = []): Promise<{ id: string; editor: Editor }> {
  const id = await sceneWith(TEXT);
  await updateNode(id, { title: "Karczma" });
  const editor = await openSceneEditor(id);
  await act(() => storeComments(id, items, editor));
  render(<UwagiTab />);
  return { id, editor };
}

describe("what the tab shows", () => {
  it("asks for a scene, stands aside for an alternative version, and names the scene in its head", async () => {
    await sceneWith(TEXT);
    act(() => selectNode(null));
    render(<UwagiTab />);
    expect(screen.getByText(NO_SCENE)).toBeTruthy();
    act(() => setState({ activeVariant: "V1" }));
    expect(document.querySelector(".uwagi")!.textContent).toBe(VARIANT_NOTICE);
  });

  it("for a chapter, follows the scene of the last focused editor inside it", async () => {
    const first = await sceneWith(TEXT);
    const chapter = getState().nodes[first]!.parentId!;
    const second = await createNode("scene", chapter);
    await updateNode(second, { title: "Druga" });
    act(() => selectNode(chapter));
    render(<UwagiTab />);
    expect(screen.getByText(NO_SCENE)).toBeTruthy();
    const editor = await openSceneEditor(second);
    act(() => void editor.commands.focus());
    await waitFor(() => expect(document.querySelector(".uwagi-head")!.textContent).toBe("Uwagi · Druga"));
  });

  it("orders the cards by their place in the text, unpinned ones last, and warns about a missing place", async () => {
    await shown([ai("Karczmarz milczał"), ai("czego nie ma"), ai("Nikt nie podniósł"), ai("Mira weszła")]);
    expect(document.querySelector(".uwagi-head")!.textContent).toBe("Uwagi · Karczma");
    expect(quotes()).toEqual(["„Mira weszła”", "„Nikt nie podniósł”", "„Karczmarz milczał”", "„czego nie ma”"]);
    expect(within(cardOf("czego nie ma")).getByText(MISSING_ANCHOR)).toBeTruthy();
    expect(within(cardOf("Mira weszła")).queryByText(MISSING_ANCHOR)).toBeNull();
    expect(screen.getByText("Uwagi (4)")).toBeTruthy();
  });

  it("orders by creation without an open editor, and shows every line of a card", async () => {
    const id = await sceneWith(TEXT);
    const other = await createNode("scene", getState().nodes[id]!.parentId!);
    await updateNode(other, { title: "Wcześniej" });
    await storeComments(
      id,
      [
        ai("Karczmarz milczał", "wiedza", { suggestion: "Niech coś powie.", confidence: "srednia", refs: [other, "ZNIKNIETA"] }),
        { quote: "Mira weszła", category: "nowa-kategoria", comment: "Linia pierwsza\nLinia druga" },
      ],
      null,
    );
    render(<UwagiTab />);
    expect(quotes()).toEqual(["„Karczmarz milczał”", "„Mira weszła”"]);
    const card = cardOf("Karczmarz milczał");
    expect(card.querySelector(".comment-category")!.textContent).toBe("Wiedza postaci");
    expect(card.querySelector(".comment-suggestion")!.textContent).toBe("Propozycja: Niech coś powie.");
    expect(card.querySelector(".comment-confidence")!.textContent).toBe("pewność: średnia");
    expect(card.querySelector(".comment-refs")!.textContent).toBe("Por.: Wcześniej");
    // Without an editor nothing can be said about the place.
    expect(screen.queryByText(MISSING_ANCHOR)).toBeNull();
    const unknown = cardOf("Mira weszła");
    expect(unknown.querySelector(".comment-category")!.textContent).toBe("nowa-kategoria");
    expect((unknown.querySelector(".comment-body") as HTMLElement).textContent).toBe("Linia pierwsza\nLinia druga");

    fireEvent.click(within(card).getByText("Wcześniej"));
    await waitFor(() => expect(getState().selectedId).toBe(other));
  });

  it.each([
    [true, EMPTY_LIST + EMPTY_LIST_AI],
    [false, EMPTY_LIST],
  ])("shows the empty list's hint (AI on: %s)", async (enabled, text) => {
    updateAiSettings({ enabled });
    await shown();
    expect(document.querySelector(".uwagi-empty")!.textContent).toBe(text);
    expect(screen.getByText("Uwagi (0)")).toBeTruthy();
  });
});

describe("filters", () => {
  it("hides closed comments unless asked, chooses mine or the assistant's, and filters by a category tag", async () => {
    const { id, editor } = await shown([ai("Mira weszła"), ai("Nikt nie podniósł", "dialogi"), ai("Karczmarz milczał", "dialogi")]);
    await act(() => addAuthorNote(id, { from: 1, to: 5 }, "Mira", "moja", editor));
    await act(() => setCommentStatus(idOf("Karczmarz milczał"), "resolved", editor));
    const tags = () => [...document.querySelectorAll(".uwagi-tag")].map((b) => b.textContent);

    // The note starts where the first comment does: the older one comes first.
    expect(quotes()).toEqual(["„Mira weszła”", "„Mira”", "„Nikt nie podniósł”"]);
    expect(screen.getByText("Uwagi (3)")).toBeTruthy();
    expect(tags()).toEqual(["Styl", "Dialogi"]);

    fireEvent.click(screen.getByLabelText("zamknięte"));
    expect(quotes()).toContain("„Karczmarz milczał”");
    expect(within(cardOf("Karczmarz milczał")).getByText("rozwiązany")).toBeTruthy();
    expect(screen.getByText("Uwagi (3)")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Dialogi" }));
    expect(quotes().sort()).toEqual(["„Karczmarz milczał”", "„Nikt nie podniósł”"]);
    fireEvent.click(screen.getByRole("button", { name: "Dialogi" }));
    expect(quotes()).toHaveLength(4);

    fireEvent.click(screen.getByRole("button", { name: "Dialogi" }));
    fireEvent.click(screen.getByRole("button", { name: "Moje" }));
    expect(quotes()).toEqual(["„Mira”"]);
    expect(tags()).toEqual([]);
    // Going back to all shows everything again: the choice cleared the category.
    fireEvent.click(screen.getByRole("button", { name: "AI" }));
    expect(quotes().sort()).toEqual(["„Karczmarz milczał”", "„Mira weszła”", "„Nikt nie podniósł”"]);
  });

  it("keeps each scene's own filters while the tab is open", async () => {
    const { id } = await shown();
    const other = await createNode("scene", getState().nodes[id]!.parentId!);
    const current = () => document.querySelector(".uwagi-choice .current")!.textContent;
    fireEvent.click(screen.getByRole("button", { name: "Moje" }));
    act(() => selectNode(other));
    expect(current()).toBe("Wszystkie");
    act(() => selectNode(id));
    expect(current()).toBe("Moje");
  });

  it("offers no tags while the shown comments have one category", async () => {
    await shown([ai("Mira weszła"), ai("Nikt nie podniósł")]);
    expect(document.querySelector(".uwagi-tags")).toBeNull();
  });
});

describe("card actions", () => {
  it("resolving takes the highlight out of the text; reopening pins it again", async () => {
    const { editor } = await shown([ai("Nikt nie podniósł"), ai("Mira weszła")]);
    const id = idOf("Nikt nie podniósł");
    fireEvent.click(within(cardOf("Nikt nie podniósł")).getByTitle("Uwaga uwzględniona"));
    await waitFor(() => expect(quotes()).toEqual(["„Mira weszła”"]));
    expect(Object.keys(anchoredTexts(editor))).not.toContain(id);
    await act(() => flushAll());
    expect(JSON.stringify((await host.query("SELECT doc FROM scene_text"))[0])).not.toContain(id);

    fireEvent.click(screen.getByLabelText("zamknięte"));
    const closed = cardOf("Nikt nie podniósł");
    expect(within(closed).queryByText("Usuń")).not.toBeNull();
    expect(within(closed).queryByText("✕ Odrzuć")).toBeNull();
    fireEvent.click(within(closed).getByText("Otwórz ponownie"));
    await waitFor(() => expect(anchoredTexts(editor)[id]).toBe("Nikt nie podniósł"));
  });

  it("offers rejecting only for the assistant's comments and deleting an open one only for the author's notes", async () => {
    const { id, editor } = await shown([ai("Mira weszła")]);
    await act(() => addAuthorNote(id, { from: 25, to: 29 }, "Nikt", "moja", editor));
    const mine = cardOf("Nikt");
    const theirs = cardOf("Mira weszła");
    const labels = (card: HTMLElement) => [...card.querySelectorAll(".comment-actions button")].map((b) => b.textContent);
    expect(labels(mine)).toEqual(["✓ Zrobione", "✎ Edytuj", "Usuń"]);
    expect(labels(theirs)).toEqual(["✓ Rozwiązane", "✕ Odrzuć", "💬 Dyskusja"]);

    fireEvent.click(within(theirs).getByText("✕ Odrzuć"));
    await waitFor(() => expect(getState().comments[idOf("Mira weszła")]!.status).toBe("rejected"));
    fireEvent.click(within(mine).getByText("Usuń"));
    await waitFor(() => expect(quotes()).toEqual([]));
    expect(await host.query("SELECT status FROM ai_comment")).toEqual([{ status: "rejected" }]);
  });

  it("pins a comment again where its quote is back, and tells when it is not there", async () => {
    const { editor } = await shown([ai("Karczmarz milczał"), ai("jak grób")]);
    act(() => void editor.commands.setContent(doc(p(t("Mira weszła.")), p(t("Karczmarz milczał.")))));
    await waitFor(() => expect(screen.getAllByText(MISSING_ANCHOR)).toHaveLength(2));

    fireEvent.click(within(cardOf("Karczmarz milczał")).getByText("Przypnij ponownie"));
    await waitFor(() => expect(screen.getAllByText(MISSING_ANCHOR)).toHaveLength(1));
    expect(Object.values(anchoredTexts(editor))).toEqual(["Karczmarz milczał"]);

    fireEvent.click(within(cardOf("jak grób")).getByText("Przypnij ponownie"));
    await waitFor(() => expect(service.platform.messages.map((m) => m.text)).toEqual([NOT_FOUND]));
  });

  it("edits an author's note as it is typed, and ends editing with Gotowe", async () => {
    const { id, editor } = await shown();
    await act(() => addAuthorNote(id, { from: 1, to: 5 }, "Mira", "stara", editor));
    fireEvent.click(screen.getByText("✎ Edytuj"));
    const field = screen.getByLabelText("Treść uwagi");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "nowa treść" } });
    fireEvent.blur(field);
    await act(() => flushAll());
    expect(await host.query("SELECT body FROM ai_comment")).toEqual([{ body: "nowa treść" }]);
    fireEvent.click(screen.getByText("Gotowe"));
    expect(document.querySelector(".comment-body")!.textContent).toBe("nowa treść");
  });

  it("a click makes the card active, selects its stretch and highlights it in the text", async () => {
    const { editor } = await shown([ai("Nikt nie podniósł"), ai("Karczmarz milczał")]);
    fireEvent.click(cardOf("Karczmarz milczał"));
    const id = idOf("Karczmarz milczał");
    expect(getState().activeComment).toBe(id);
    expect(cardOf("Karczmarz milczał").classList.contains("active")).toBe(true);
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to)).toBe("Karczmarz milczał");
    const lit = [...editor.view.dom.querySelectorAll(".ai-comment-active")];
    expect(lit.map((e) => [e.textContent, e.getAttribute("data-active-comment")])).toEqual([["Karczmarz milczał", id]]);

    // Typing keeps the highlight on its stretch; another active comment moves it.
    act(() => void editor.commands.insertContentAt(1, "Wtedy "));
    expect([...editor.view.dom.querySelectorAll(".ai-comment-active")].map((e) => e.textContent)).toEqual(["Karczmarz milczał"]);
    fireEvent.click(cardOf("Nikt nie podniósł"));
    expect([...editor.view.dom.querySelectorAll(".ai-comment-active")].map((e) => e.textContent)).toEqual(["Nikt nie podniósł"]);
    act(() => setState({ activeComment: null }));
    expect(editor.view.dom.querySelectorAll(".ai-comment-active")).toHaveLength(0);
  });
});

describe("the author's new note", () => {
  function select(editor: Editor, from: number, to: number): void {
    act(() => void editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to))));
  }

  it("is offered for a selection of the text and pinned exactly over it", async () => {
    const { editor } = await shown();
    const add = () => screen.getByText(ADD_NOTE) as HTMLButtonElement;
    expect(add().disabled).toBe(true);
    expect(add().title).toBe(SELECT_FIRST);
    select(editor, 1, 2);
    expect(add().disabled).toBe(true);
    select(editor, 25, 50);
    await waitFor(() => expect(add().disabled).toBe(false));
    fireEvent.click(add());

    const card = document.querySelector(".new-note") as HTMLElement;
    expect(card.querySelector(".comment-quote")!.textContent).toBe("„Nikt nie podniósł wzroku.”");
    const box = within(card).getByPlaceholderText("Np. „sprawdzić imię strażnika”, „za szybko — rozbudować”");
    expect(document.activeElement).toBe(box);
    const save = within(card).getByText("Zapisz") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(box, { target: { value: "Za szybko." } });
    expect(save.disabled).toBe(false);
    fireEvent.keyDown(box, { key: "Enter" });

    await waitFor(() => expect(quotes()).toEqual(["„Nikt nie podniósł wzroku.”"]));
    const noteId = idOf("Nikt nie podniósł wzroku.");
    expect(anchoredTexts(editor)).toEqual({ [noteId]: "Nikt nie podniósł wzroku." });
    expect(getState()).toMatchObject({ activeComment: noteId, pendingNote: null });
    expect(cardOf("Nikt nie podniósł wzroku.").querySelector(".comment-category")!.textContent).toBe("Moja uwaga");
  });

  it.each([
    ["Escape", { key: "Escape" }, 0],
    ["Shift+Enter", { key: "Enter", shiftKey: true }, 0],
    ["Ctrl+Enter", { key: "Enter", ctrlKey: true }, 1],
  ])("%s in the note's box", async (_name, keys, saved) => {
    const { id } = await shown();
    act(() => setState({ pendingNote: { sceneId: id, from: 1, to: 5, quote: "Mira" } }));
    const box = screen.getByLabelText("Treść nowej uwagi");
    fireEvent.change(box, { target: { value: "tekst" } });
    fireEvent.keyDown(box, keys);
    await act(() => flushAll());
    expect(await host.query("SELECT count(*) AS n FROM ai_comment")).toEqual([{ n: saved }]);
    expect(getState().pendingNote === null).toBe(keys.key === "Escape" || saved === 1);
  });

  it("cuts a long quote to 160 characters", async () => {
    const { id } = await shown();
    act(() => setState({ pendingNote: { sceneId: id, from: 1, to: 5, quote: "ż".repeat(170) } }));
    expect(document.querySelector(".new-note .comment-quote")!.textContent).toBe(`„${"ż".repeat(160)}…”`);
  });
});

describe("discussion", () => {
  it("streams the answer under the card, clears the box after it, and keeps the text after a failure", async () => {
    await secrets.set(API_KEY_NAME, "sk-ant-test");
    await shown([ai("Nikt nie podniósł")]);
    const commentId = idOf("Nikt nie podniósł");
    fireEvent.click(screen.getByText("💬 Dyskusja"));
    const box = screen.getByPlaceholderText("Odpowiedz AI, np. „to celowe, bo…”") as HTMLTextAreaElement;

    service.standin.script(httpError(500));
    service.platform.answers.push("Tak, wyślij");
    fireEvent.change(box, { target: { value: "To celowe." } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(document.querySelector(".comment-discussion .ai-error")).not.toBeNull());
    expect(box.value).toBe("To celowe.");

    service.standin.script(textAnswer("Rozumiem.", { gateAfter: 1 }));
    service.platform.answers.push("Tak, wyślij");
    fireEvent.keyDown(box, { key: "Enter" });
    await service.standin.atGate();
    await waitFor(() => expect(document.querySelector(".discussion-message.streaming")!.textContent).toBe("…"));
    service.standin.release();
    await waitFor(() => expect([...document.querySelectorAll(".discussion-message")].map((m) => m.textContent)).toEqual(["To celowe.", "Rozumiem."]));
    expect(box.value).toBe("");
    expect(document.querySelector(".comment-discussion .ai-error")).toBeNull();
    expect((await loadThread(commentThread(commentId))).map((m) => m.content)).toEqual(["To celowe.", "Rozumiem."]);

    fireEvent.click(screen.getByText("💬 Zwiń"));
    expect(document.querySelector(".comment-discussion")).toBeNull();
    updateAiSettings({ enabled: false });
    await waitFor(() => expect(screen.queryByText("💬 Dyskusja")).toBeNull());
  });
});
