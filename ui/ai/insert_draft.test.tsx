// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { TextSelection } from "@tiptap/pm/state";
import { beforeAll, describe, expect, it } from "vitest";
import { flushSave } from "../data/save_queue";
import { doc, p, t } from "../doc/test_docs";
import { host } from "../host/api";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { openSceneEditor, sceneWith, stubLayout } from "./comment_test_kit";
import { EDITOR_BUSY, INSERT_QUESTION, insertDraft, NO_OPEN_EDITOR } from "./insert_draft";
import { withEditorsReadOnly } from "../editor/editor_registry";

useTestHost();
let platform: FakePlatform;

beforeAll(() => {
  stubLayout();
});

cleanupAfterEach();

const BEFORE = doc(p(t("Mira weszła do karczmy.")), p(t("Nikt nie wstał.")));
const DRAFT = "— Kto tu rządzi?\n— Ja.\n   \n\nKarczmarz odstawił kufel.";
const INSERTED = [p(t("— Kto tu rządzi?"), { type: "hardBreak" }, t("— Ja.")), p(t("Karczmarz odstawił kufel."))];

/** The revisions kept for an insertion (the scene's first save keeps one of its own). */
async function revisions(sceneId: string) {
  const rows = await host.query("SELECT doc, reason FROM scene_revision WHERE scene_id = ? AND reason <> 'auto' ORDER BY created_at, rowid", [sceneId]);
  return rows.map((r) => ({ reason: r.reason, doc: JSON.parse(String(r.doc)) }));
}

describe("inserting a draft into the text", () => {
  it("keeps the text first, then inserts the paragraphs after the selection as one change that one undo takes back", async () => {
    platform = useFakePlatform();
    const id = await sceneWith(BEFORE);
    const editor = await openSceneEditor(id);
    // Typing not saved yet, then the selection over the first paragraph's words.
    act(() => {
      editor.chain().setTextSelection(24).insertContent(" Zimno.").run();
    });
    const typed = editor.getJSON();
    act(() => {
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1, 31)));
    });
    platform.answers.push("Wstaw");

    const done = await act(() => insertDraft(id, DRAFT));

    expect(done).toBe(true);
    expect(platform.messages.map((m) => [m.text, m.options?.title])).toEqual([[INSERT_QUESTION, "Wstawić tekst AI?"]]);
    expect(await revisions(id)).toEqual([{ reason: "przed-wstawieniem-ai", doc: typed }]);
    expect(editor.getJSON()).toEqual(doc(p(t("Mira weszła do karczmy. Zimno.")), ...INSERTED, p(t("Nikt nie wstał."))));
    expect(JSON.stringify(editor.getJSON())).not.toContain("\\n");

    act(() => {
      editor.commands.undo();
    });
    expect(editor.getJSON()).toEqual(typed);
  });

  it("splits the paragraph at a cursor inside it and saves the result like typing", async () => {
    platform = useFakePlatform();
    const id = await sceneWith(BEFORE);
    const editor = await openSceneEditor(id);
    act(() => {
      editor.commands.setTextSelection(12);
    });
    platform.answers.push("Wstaw");

    await act(() => insertDraft(id, "Raz.\n\nDwa."));
    await flushSave(id);

    const split = doc(p(t("Mira weszła")), p(t("Raz.")), p(t("Dwa.")), p(t(" do karczmy.")), p(t("Nikt nie wstał.")));
    expect(editor.getJSON()).toEqual(split);
    const stored = await host.query("SELECT doc FROM scene_text WHERE scene_id = ?", [id]);
    expect(JSON.parse(String(stored[0]!.doc))).toEqual(split);
  });

  it.each<[string, boolean, string[]]>([
    ["without an open editor", false, [NO_OPEN_EDITOR]],
    ["when the author declines", true, [INSERT_QUESTION]],
  ])("changes nothing %s", async (_, open, asked) => {
    platform = useFakePlatform();
    const id = await sceneWith(BEFORE);
    const editor = open ? await openSceneEditor(id) : null;

    expect(await act(() => insertDraft(id, DRAFT))).toBe(false);

    expect(platform.messages.map((m) => m.text)).toEqual(asked);
    expect(await revisions(id)).toEqual([]);
    if (editor) expect(editor.getJSON()).toEqual(BEFORE);
  });

  it("refuses an editor held read-only by a batch rewrite", async () => {
    platform = useFakePlatform();
    const id = await sceneWith(BEFORE);
    const editor = await openSceneEditor(id);
    platform.answers.push("Wstaw");
    await expect(withEditorsReadOnly(() => insertDraft(id, DRAFT))).rejects.toThrow(EDITOR_BUSY);
    expect(editor.getJSON()).toEqual(BEFORE);
    expect(await revisions(id)).toEqual([]);
  });
});
