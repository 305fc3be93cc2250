// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { undoDepth } from "@tiptap/pm/history";
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { flushAll } from "../data/save_queue";
import { loadSceneDoc, saveSceneDoc } from "../data/scene_text";
import { createNode } from "../data/tree_ops";
import { commentRange } from "../doc/comments";
import { comment, doc, p, t } from "../doc/test_docs";
import { withEditorsReadOnly } from "../editor/editor_registry";
import { useTestHost } from "../test/harness";
import { MISSING_ANCHOR } from "./comment_card";
import { anchoredTexts, editorTestHooks, openSceneEditor, sceneWith } from "./comment_test_kit";
import { setCommentStatus, storeComments, type ReturnedComment } from "./comments_store";
import { startPinningFindings } from "./pin_findings";
import { UwagiTab } from "./uwagi_tab";

useTestHost();

let stop: (() => void) | null = null;

editorTestHooks(() => {
  stop?.();
  stop = null;
});

function pinning(): void {
  stop = startPinningFindings();
}

// "Ala ma kota" stands in both paragraphs; the second paragraph's text runs from 27.
const TEXT = doc(p(t("Ala ma kota. Kot ma Alę.")), p(t("Ola ma psa. Ala ma kota.")));

const finding = (quote: string): ReturnedComment => ({
  quote,
  category: "postacie",
  comment: "Kot nie żyje od sceny 2.\n\nUzasadnienie: kanon.",
  confidence: "wysoka",
  refs: [],
});

const byQuote = (quote: string) => Object.values(getState().comments).find((c) => c.quote === quote)!;

/** Lets the pinning that waits for the current task run. */
const settle = () => act(() => Promise.resolve());

describe("findings stored while the scene had no editor", () => {
  it("are pinned when its editor is created, outside the undo history, saved with the text, and the card shows no warning", async () => {
    const id = await sceneWith(TEXT);
    await storeComments(id, [finding("Kot ma Alę"), finding("Ola ma psa")], null);
    pinning();

    render(<UwagiTab />);
    const editor = await openSceneEditor(id);
    const kot = byQuote("Kot ma Alę").id;
    const ola = byQuote("Ola ma psa").id;
    await waitFor(() => expect(anchoredTexts(editor)).toEqual({ [kot]: "Kot ma Alę", [ola]: "Ola ma psa" }));
    expect(undoDepth(editor.state)).toBe(0);

    await waitFor(() => expect(document.querySelectorAll(".uwagi-list .comment-card")).toHaveLength(2));
    for (const card of document.querySelectorAll<HTMLElement>(".uwagi-list .comment-card")) {
      expect(within(card).queryByText(MISSING_ANCHOR)).toBeNull();
    }
    expect(screen.getByText("„Kot ma Alę”")).toBeTruthy();

    // The anchors reach the file the way every anchor does: with the scene's next save.
    await act(() => flushAll());
    const saved = JSON.stringify(await loadSceneDoc(id));
    expect(saved).toContain(kot);
    expect(saved).toContain(ola);
  });

  it("arrive unpinned for a scene whose editor is live (as the audit stores them) and are pinned at once", async () => {
    const id = await sceneWith(TEXT);
    pinning();
    const editor = await openSceneEditor(id);
    await act(() => storeComments(id, [finding("Kot ma Alę")], null));
    await settle();
    expect(anchoredTexts(editor)).toEqual({ [byQuote("Kot ma Alę").id]: "Kot ma Alę" });
    expect(undoDepth(editor.state)).toBe(0);
  });

  it("pinned by whoever stored them keep that place: the second of two equal quotes is not pinned again on the first", async () => {
    const id = await sceneWith(TEXT);
    pinning();
    const editor = await openSceneEditor(id);
    await act(() => storeComments(id, [finding("Ala ma kota")], editor, { from: 27, to: 51 }));
    await settle();
    expect(commentRange(editor.state.doc, byQuote("Ala ma kota").id)).toEqual({ from: 39, to: 50 });
    expect(anchoredTexts(editor)).toEqual({ [byQuote("Ala ma kota").id]: "Ala ma kota" });
  });
});

describe("what is left alone when the editor is created", () => {
  it.each<[string, (sceneId: string) => Promise<void>]>([
    ["a closed finding", async (id) => {
      await storeComments(id, [finding("Kot ma Alę")], null);
      await setCommentStatus(byQuote("Kot ma Alę").id, "resolved", null);
    }],
    ["a finding whose quote is not in the text", (id) => storeComments(id, [finding("Pies ma kota")], null).then(() => undefined)],
    ["a finding of another scene", async (id) => {
      const other = await createNode("scene", getState().nodes[id]!.parentId!);
      await storeComments(other, [finding("Kot ma Alę")], null);
    }],
  ])("%s", async (_name, prepare) => {
    const id = await sceneWith(TEXT);
    await prepare(id);
    pinning();
    const editor = await openSceneEditor(id);
    await settle();
    expect(anchoredTexts(editor)).toEqual({});
    expect(undoDepth(editor.state)).toBe(0);
  });

  it("an anchor already in the text stays as it is, though the quote stands earlier too", async () => {
    const id = await sceneWith(TEXT);
    await storeComments(id, [finding("Ala ma kota")], null);
    const pinned = byQuote("Ala ma kota").id;
    await saveSceneDoc(id, doc(p(t("Ala ma kota. Kot ma Alę.")), p(t("Ola ma psa. "), t("Ala ma kota", comment(pinned)), t("."))));
    pinning();
    const editor = await openSceneEditor(id);
    await settle();
    expect(commentRange(editor.state.doc, pinned)).toEqual({ from: 39, to: 50 });
    expect(anchoredTexts(editor)).toEqual({ [pinned]: "Ala ma kota" });
  });

  it("nothing is pinned while a batch holds the editors, nor after the watch has stopped", async () => {
    const id = await sceneWith(TEXT);
    await storeComments(id, [finding("Kot ma Alę")], null);
    pinning();
    let during: Editor | null = null;
    await withEditorsReadOnly(async () => {
      during = await openSceneEditor(id);
      await settle();
    });
    expect(anchoredTexts(during!)).toEqual({});
    cleanup();

    stop!();
    stop = null;
    const editor = await openSceneEditor(id);
    await settle();
    expect(anchoredTexts(editor)).toEqual({});
  });
});
