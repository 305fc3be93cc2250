// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { act, cleanup } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, setState } from "../data/app_state";
import { flushAll } from "../data/save_queue";
import { loadSceneDoc } from "../data/scene_text";
import { commentRange } from "../doc/comments";
import { comment, doc, p, t } from "../doc/test_docs";
import { withEditorsReadOnly } from "../editor/editor_registry";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { anchoredTexts, openSceneEditor, sceneWith, stubLayout } from "./comment_test_kit";
import {
  addAuthorNote,
  deleteComment,
  editNoteText,
  setCommentStatus,
  storeComments,
  type ReturnedComment,
} from "./comments_store";
import { appendPair, loadThread } from "./threads";

useTestHost();

const T0 = new Date(2026, 4, 4, 10, 0, 0).getTime();

beforeAll(stubLayout);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

cleanupAfterEach(() => vi.useRealTimers());

const TEXT = doc(p(t("Ala ma kota. Kot ma Alę.")), p(t("Ola ma psa. Ala ma kota.")));

const returned = (quote: string, category = "styl"): ReturnedComment => ({ quote, category, comment: `O „${quote}”`, suggestion: "" });

/** Positions of the second paragraph's text (the first holds 24 characters, 1..25; the second starts at 27). */
const SECOND_PARAGRAPH = { from: 27, to: 51 };

async function store(sceneId: string, items: ReturnedComment[], editor: Editor | null, preferred?: { from: number; to: number }) {
  return act(() => storeComments(sceneId, items, editor, preferred));
}

const byQuote = (quote: string) => Object.values(getState().comments).find((c) => c.quote === quote)!;

describe("storing returned comments", () => {
  it("writes every row with the answer's order in its times, then pins what it finds; a quote inside the preferred range wins", async () => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    const result = await store(id, [returned("Ala ma kota"), returned("czego tu nie ma"), returned("Kot ma Alę", "dialogi")], editor, SECOND_PARAGRAPH);

    expect(result).toEqual({ created: 3, anchored: 2 });
    const rows = await host.query("SELECT quote, category, body, status, created_at, confidence, refs FROM ai_comment ORDER BY created_at");
    expect(rows).toEqual([
      { quote: "Ala ma kota", category: "styl", body: "O „Ala ma kota”", status: "open", created_at: T0, confidence: "", refs: "[]" },
      { quote: "czego tu nie ma", category: "styl", body: "O „czego tu nie ma”", status: "open", created_at: T0 + 1, confidence: "", refs: "[]" },
      { quote: "Kot ma Alę", category: "dialogi", body: "O „Kot ma Alę”", status: "open", created_at: T0 + 2, confidence: "", refs: "[]" },
    ]);
    expect(Object.keys(getState().comments)).toHaveLength(3);
    // "Ala ma kota" occurs in both paragraphs: the one inside the preferred range is taken.
    expect(commentRange(editor.state.doc, byQuote("Ala ma kota").id)).toEqual({ from: 39, to: 50 });
    // Outside the preferred range, the first hit is still taken.
    expect(anchoredTexts(editor)[byQuote("Kot ma Alę").id]).toBe("Kot ma Alę");
    // The anchors are saved with the scene's text like typing.
    await act(() => flushAll());
    const saved = JSON.stringify(await loadSceneDoc(id));
    expect(saved).toContain(byQuote("Kot ma Alę").id);
  });

  it("stores everything and pins nothing without an open editor", async () => {
    const id = await sceneWith(TEXT);
    expect(await store(id, [returned("Ala ma kota"), returned("Ola ma psa")], null)).toEqual({ created: 2, anchored: 0 });
    expect(await host.query("SELECT count(*) AS n FROM ai_comment")).toEqual([{ n: 2 }]);
  });

  it("keeps the consistency check's confidence and referred scenes", async () => {
    const id = await sceneWith(TEXT);
    await store(id, [{ quote: "Ola ma psa", category: "wiedza", comment: "?", confidence: "niska", refs: ["A", "B"] }], null);
    expect(await host.query("SELECT confidence, refs FROM ai_comment")).toEqual([{ confidence: "niska", refs: '["A","B"]' }]);
    expect(byQuote("Ola ma psa")).toMatchObject({ confidence: "niska", refs: ["A", "B"], suggestion: "" });
  });

  it("pins nothing while a batch holds the editors read-only, also in an editor opened during the batch", async () => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    const before = editor.getJSON();
    const result = await act(() => withEditorsReadOnly(() => storeComments(id, [returned("Ala ma kota")], editor)));
    expect(result).toEqual({ created: 1, anchored: 0 });
    expect(editor.getJSON()).toEqual(before);
    expect(editor.isEditable).toBe(true);

    // An editor that was editable when the batch began is not the only danger: one opened meanwhile is editable too.
    const comment = byQuote("Ala ma kota");
    await act(() =>
      withEditorsReadOnly(async () => {
        editor.setEditable(true);
        expect(await setCommentStatus(comment.id, "open", editor)).toBe(false);
      }),
    );
    expect(anchoredTexts(editor)).toEqual({});
  });
});

describe("stale anchors when a scene opens", () => {
  it("are cleared, but not while a batch holds the editors", async () => {
    const id = await sceneWith(doc(p(t("Ala ", comment("GONE")), t("ma kota."))));
    let during = {};
    await withEditorsReadOnly(async () => {
      during = anchoredTexts(await openSceneEditor(id));
    });
    expect(during).toEqual({ GONE: "Ala " });
    cleanup();
    expect(anchoredTexts(await openSceneEditor(id))).toEqual({});
  });
});

describe("statuses and deleting", () => {
  async function pinned(quotes: string[]) {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    await store(id, quotes.map((q) => returned(q)), editor);
    return { id, editor, comments: quotes.map(byQuote) };
  }

  it("closing takes the anchor out and clears the active comment; reopening pins it again by its quote", async () => {
    const { editor, comments: [kot, ola] } = await pinned(["Kot ma Alę", "Ola ma psa"]);
    act(() => setState({ activeComment: kot!.id }));
    await act(() => setCommentStatus(kot!.id, "resolved", editor));
    expect(getState().activeComment).toBeNull();
    expect(getState().comments[kot!.id]!.status).toBe("resolved");
    expect(await host.query("SELECT status FROM ai_comment WHERE id = ?", [kot!.id])).toEqual([{ status: "resolved" }]);
    expect(anchoredTexts(editor)).toEqual({ [ola!.id]: "Ola ma psa" });

    expect(await act(() => setCommentStatus(kot!.id, "open", editor))).toBe(true);
    expect(anchoredTexts(editor)).toEqual({ [kot!.id]: "Kot ma Alę", [ola!.id]: "Ola ma psa" });
    // Another comment stays active when a different one changes.
    act(() => setState({ activeComment: ola!.id }));
    await act(() => setCommentStatus(kot!.id, "rejected", editor));
    expect(getState().activeComment).toBe(ola!.id);
  });

  it("reopening a comment whose text is gone keeps it open but unpinned", async () => {
    const { editor, comments: [kot] } = await pinned(["Kot ma Alę"]);
    await act(() => setCommentStatus(kot!.id, "resolved", editor));
    act(() => void editor.commands.setContent(doc(p(t("Zupełnie inny tekst.")))));
    expect(await act(() => setCommentStatus(kot!.id, "open", editor))).toBe(false);
    expect(getState().comments[kot!.id]!.status).toBe("open");
  });

  it("deleting removes the anchor, the discussion and the row", async () => {
    const { editor, comments: [kot, ola] } = await pinned(["Kot ma Alę", "Ola ma psa"]);
    await appendPair(`comment:${kot!.id}`, "Czemu?", "Bo tak.");
    await appendPair(`comment:${ola!.id}`, "A to?", "Też.");
    act(() => setState({ activeComment: kot!.id }));
    await act(() => deleteComment(kot!.id, editor));
    expect(anchoredTexts(editor)).toEqual({ [ola!.id]: "Ola ma psa" });
    expect(await host.query("SELECT id FROM ai_comment")).toEqual([{ id: ola!.id }]);
    expect(await loadThread(`comment:${kot!.id}`)).toEqual([]);
    expect(await loadThread(`comment:${ola!.id}`)).toHaveLength(2);
    expect(getState().comments[kot!.id]).toBeUndefined();
    expect(getState().activeComment).toBeNull();
  });
});

describe("the author's notes", () => {
  // The note is taken on the second "Ala ma kota" (the first paragraph has the same words).
  const SECOND_ALA = { from: 39, to: 50 };

  it.each([
    ["over the range while it still holds the quote", (_e: Editor) => undefined, "Ala ma kota", { from: 39, to: 50 }],
    [
      "by the quote, not over the words an edit moved under the range",
      (e: Editor) => void e.commands.insertContentAt(27, "Hej! "),
      "Ala ma kota",
      { from: 1, to: 12 },
    ],
    [
      "by the quote when the text shrank below the range",
      (e: Editor) => void e.commands.setContent(doc(p(t("Ala ma kota.")))),
      "Ala ma kota",
      { from: 1, to: 12 },
    ],
  ])("is pinned %s", async (_name, edit, quote, where) => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    act(() => setState({ pendingNote: { sceneId: id, ...SECOND_ALA, quote } }));
    act(() => edit(editor));
    const noteId = (await act(() => addAuthorNote(id, SECOND_ALA, quote, "  sprawdzić  ", editor)))!;

    expect(commentRange(editor.state.doc, noteId)).toEqual(where);
    expect(anchoredTexts(editor)[noteId]).toBe(quote);
    const mark = editor.state.doc.nodeAt(where.from)!.marks.find((m) => m.type.name === "aiComment")!;
    expect(mark.attrs).toEqual({ id: noteId, kind: "autor" });
    expect(getState()).toMatchObject({ activeComment: noteId, pendingNote: null });
    expect(await host.query("SELECT category, body, suggestion, status, created_at FROM ai_comment")).toEqual([
      { category: "autor", body: "sprawdzić", suggestion: "", status: "open", created_at: T0 },
    ]);
  });

  it("writes nothing for a blank text, and keeps an edited text as typed", async () => {
    const id = await sceneWith(TEXT);
    expect(await addAuthorNote(id, SECOND_ALA, "Ala ma kota", "   ", null)).toBeNull();
    expect(await host.query("SELECT count(*) AS n FROM ai_comment")).toEqual([{ n: 0 }]);

    const noteId = (await addAuthorNote(id, SECOND_ALA, "Ala ma kota", "raz", null))!;
    await editNoteText(noteId, "raz dwa ");
    expect(await host.query("SELECT body FROM ai_comment")).toEqual([{ body: "raz dwa " }]);
    expect(getState().comments[noteId]!.body).toBe("raz dwa ");
  });

  it("is written after the scene's waiting save", async () => {
    const id = await sceneWith(doc(p(t("Stary tekst."))));
    const editor = await openSceneEditor(id);
    act(() => void editor.commands.insertContentAt(1, "Nowy "));
    await act(() => addAuthorNote(id, { from: 1, to: 5 }, "Nowy", "uwaga", editor));
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [id])).toEqual([{ plain: "Nowy Stary tekst." }]);
  });
});
