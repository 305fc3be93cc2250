// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { act } from "@testing-library/react";
import { describe, expect, it, test } from "vitest";
import { getState, setState } from "../data/app_state";
import { updateAiSettings } from "../data/ai_settings";
import { flushSave } from "../data/save_queue";
import { listRevisions, loadRevisionDoc, loadSceneDoc } from "../data/scene_text";
import { readDoc, type DocJSON } from "../doc/doc";
import { bold, comment, doc, mention, p, t } from "../doc/test_docs";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { textAnswer } from "../test/ai_standin.mjs";
import { anchoredTexts, editorTestHooks, openSceneEditor, sceneWith } from "./comment_test_kit";
import { maxTokensFor } from "./ai_call";
import { callOptions } from "./feature_calls";
import { delimited, REDACTION_LEVELS } from "./prompts";
import {
  applyRedaction,
  inPlaceEdits,
  locateFragment,
  NOT_FOUND,
  NOT_OPEN,
  proposeRedaction,
  redactionMessage,
  REVISION_REASON,
  type RedactionFragment,
} from "./redaction";
import { readRange } from "./range_reader";
import { wordDiff } from "./word_diff";

useTestHost();
const service = useAiService();

editorTestHooks();

// "Wtedy Mira z Doliny weszła bardzo cicho do karczmy." with the mention at
// position 7, "bardzo" bold and "karczmy" under a comment.
const SCENE = doc(
  p(t("Wtedy "), mention(null, "Mira z Doliny"), t(" weszła "), t("bardzo", bold), t(" cicho do "), t("karczmy", comment("K1")), t(".")),
);
const FRAGMENT_TEXT = "Wtedy Mira z Doliny weszła bardzo cicho do karczmy.";

function wholeParagraph(editor: Editor): RedactionFragment {
  return { from: 1, to: 1 + editor.state.doc.child(0).content.size, text: FRAGMENT_TEXT };
}

/** The scene with SCENE's text, its comment open so the editor keeps the anchor. */
async function sceneWithComment(): Promise<string> {
  const id = await sceneWith(SCENE);
  const open = { id: "K1", sceneId: id, quote: "karczmy", category: "styl", body: "", suggestion: "", status: "open", createdAt: 0, confidence: "", refs: [] };
  setState({ comments: { ...getState().comments, K1: open } });
  return id;
}

/** The editor's first paragraph as runs of text with their mark names. */
function runs(editor: Editor): string[] {
  const out: string[] = [];
  editor.state.doc.child(0).forEach((node) => {
    const marks = node.marks.map((m) => m.type.name).join("+");
    out.push(node.isText ? `${node.text}${marks ? `[${marks}]` : ""}` : `<${node.type.name}>`);
  });
  return out;
}

async function apply(editor: Editor, proposal: string, keep: (id: number) => boolean = () => true, answer = "Zastosuj") {
  const segments = wordDiff(FRAGMENT_TEXT, proposal);
  const chosen = new Set(segments.flatMap((s) => (s.kind === "change" && keep(s.id) ? [s.id] : [])));
  service.platform.answers.push(answer);
  return act(() => applyRedaction(getState().selectedId!, wholeParagraph(editor), segments, chosen));
}

describe("applying in place", () => {
  it("changes only the chosen words and keeps bold, the comment anchor and the mention around them", async () => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    const before = editor.getJSON();
    await act(() => flushSave(id));
    const stored = await loadSceneDoc(id);
    // Changes: 0 "weszła" → "wbiegła", 1 "cicho" → "głośno"; only the second is kept.
    const outcome = await apply(editor, "Wtedy Mira z Doliny wbiegła bardzo głośno do karczmy.", (n) => n === 1);
    expect(outcome).toBe("in-place");
    expect(runs(editor)).toEqual(["Wtedy ", "<mention>", " weszła ", "bardzo[bold]", " głośno do ", "karczmy[aiComment]", "."]);
    expect(anchoredTexts(editor)).toEqual({ K1: "karczmy" });

    const revisions = await listRevisions(id);
    expect(revisions.map((r) => r.reason)).toContain(REVISION_REASON);
    const kept = await loadRevisionDoc(revisions.find((r) => r.reason === REVISION_REASON)!.id);
    expect(kept).toEqual(stored);

    // One undo step takes the whole redaction back.
    act(() => void editor.commands.undo());
    expect(editor.getJSON()).toEqual(before);
  });

  it("takes a mention whole when a change touches part of its name, keeping the rest of the name", async () => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    await apply(editor, "Wtedy Mirę z Doliny weszła bardzo cicho do karczmy.");
    expect(runs(editor)).toEqual(["Wtedy Mirę z Doliny weszła ", "bardzo[bold]", " cicho do ", "karczmy[aiComment]", "."]);
  });

  test.each<[string, string, string[]]>([
    ["a bold word", "Wtedy Mira z Doliny weszła całkiem cicho do karczmy.", ["Wtedy ", "<mention>", " weszła ", "całkiem[bold]", " cicho do ", "karczmy[aiComment]", "."]],
    ["a word under a comment", "Wtedy Mira z Doliny weszła bardzo cicho do gospody.", ["Wtedy ", "<mention>", " weszła ", "bardzo[bold]", " cicho do ", "gospody[aiComment]", "."]],
    ["words after a bold one", "Wtedy Mira z Doliny weszła bardzo, bardzo cicho do karczmy.", ["Wtedy ", "<mention>", " weszła ", "bardzo[bold]", ", bardzo cicho do ", "karczmy[aiComment]", "."]],
  ])("a change of %s keeps the formatting of the words it replaces", async (_, proposal, expected) => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    await apply(editor, proposal);
    expect(runs(editor)).toEqual(expected);
  });

  it("applying the proposal equal to the text saves a revision and changes nothing", async () => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    const before = editor.getJSON();
    expect(await apply(editor, FRAGMENT_TEXT)).toBe("in-place");
    expect(editor.getJSON()).toEqual(before);
    expect((await listRevisions(id)).map((r) => r.reason)).toContain(REVISION_REASON);
  });

  it("does nothing when the author declines", async () => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    const before = editor.getJSON();
    expect(await apply(editor, "Wtedy Mira weszła.", () => true, "Anuluj")).toBe("declined");
    expect(editor.getJSON()).toEqual(before);
    expect((await listRevisions(id)).map((r) => r.reason)).not.toContain(REVISION_REASON);
  });
});

describe("replacing the whole fragment", () => {
  test.each<[string, string, DocJSON[]]>([
    [
      "a new paragraph break",
      "Wtedy Mira z Doliny weszła.\n\nBardzo cicho do karczmy.",
      [p(t("Wtedy Mira z Doliny weszła.")), p(t("Bardzo cicho do karczmy."))],
    ],
    [
      "a line break inside the paragraph",
      "Wtedy Mira z Doliny weszła\nbardzo cicho do karczmy.",
      [p(t("Wtedy Mira z Doliny weszła"), { type: "hardBreak" }, t("bardzo cicho do karczmy."))],
    ],
  ])("%s replaces the range, line feeds as hard breaks", async (_, proposal, expected) => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    expect(await apply(editor, proposal)).toBe("whole");
    expect(editor.getJSON().content).toEqual(expected);
    expect((await listRevisions(id)).map((r) => r.reason)).toContain(REVISION_REASON);
  });
});

describe("refusals", () => {
  it("refuses a scene with no open editor and writes nothing", async () => {
    const id = await sceneWith(SCENE);
    const segments = wordDiff(FRAGMENT_TEXT, "Inaczej.");
    await expect(applyRedaction(id, { from: 1, to: 53, text: FRAGMENT_TEXT }, segments, new Set([0]))).rejects.toThrow(NOT_OPEN);
    expect((await listRevisions(id)).map((r) => r.reason)).not.toContain(REVISION_REASON);
  });

  it("finds a moved fragment by its words, and refuses one whose words changed", async () => {
    const id = await sceneWithComment();
    const editor = await openSceneEditor(id);
    const fragment = wholeParagraph(editor);
    const segments = wordDiff(FRAGMENT_TEXT, "Wtedy Mira z Doliny weszła bardzo cicho do gospody.");
    act(() => void editor.commands.insertContentAt(1, "Nagle. "));
    // The stored range no longer reads as the fragment; it is found again by quote.
    service.platform.answers.push("Zastosuj");
    expect(await act(() => applyRedaction(id, fragment, segments, new Set([0])))).toBe("in-place");
    expect(readRange(editor.state.doc, 0, editor.state.doc.content.size).text).toBe("Nagle. Wtedy Mira z Doliny weszła bardzo cicho do gospody.");
    expect(anchoredTexts(editor)).toEqual({ K1: "gospody" });

    act(() => void editor.commands.setContent(doc(p(t("Wtedy Mira z Doliny weszła bardzo cicho do karczmy!")))));
    await expect(applyRedaction(id, fragment, segments, new Set([0]))).rejects.toThrow(NOT_FOUND);
  });
});

describe("locateFragment", () => {
  const fragment = { from: 1, to: 12, text: "Żaba skacze" };
  test.each<[string, DocJSON, { from: number; to: number } | null]>([
    ["at its stored range", doc(p(t("Żaba skacze."))), { from: 1, to: 12 }],
    ["moved", doc(p(t("Hop. Żaba skacze."))), { from: 6, to: 17 }],
    ["with other white space", doc(p(t("Hop. Żaba  skacze."))), { from: 6, to: 18 }],
    // A loose hit means the words changed: no match.
    ["without its diacritics", doc(p(t("Zaba skacze."))), null],
    ["gone", doc(p(t("Żaba śpi."))), null],
  ])("%s", (_, json, expected) => {
    expect(locateFragment(readDoc(json), fragment)).toEqual(expected);
  });
});

describe("inPlaceEdits", () => {
  const scene = readDoc(doc(p(t("Ala "), mention(null, "Mira z Doliny"), t(" i kot."))));
  // <p>=0, "Ala " 1–4, mention 5, " i kot." 6–12
  const text = "Ala Mira z Doliny i kot.";
  const range = { from: 1, to: 13 };
  test.each<[string, string, Array<{ from: number; to: number; text: string }> | null]>([
    ["a word", "Ala Mira z Doliny i pies.", [{ from: 9, to: 12, text: "pies" }]],
    ["an insertion after a word", "Ala Mira z Doliny i czarny kot.", [{ from: 9, to: 9, text: "czarny " }]],
    ["the start of a name", "Ala Mirę z Doliny i kot.", [{ from: 5, to: 6, text: "Mirę z Doliny" }]],
    ["the end of a name", "Ala Mira z Gór i kot.", [{ from: 5, to: 6, text: "Mira z Gór" }]],
    ["a whole name and the space after it", "Ala Ona i kot.", [{ from: 5, to: 7, text: "Ona " }]],
    ["a deletion", "Ala Mira z Doliny i.", [{ from: 8, to: 12, text: "" }]],
    ["two changes in one name", "Ala Mirę z Gór i kot.", null],
    ["a line break", "Ala Mira z Doliny\ni kot.", null],
  ])("%s", (_, proposal, expected) => {
    const segments = wordDiff(text, proposal);
    const all = new Set(segments.flatMap((s) => (s.kind === "change" ? [s.id] : [])));
    expect(inPlaceEdits(scene, range, text, segments, all)).toEqual(expected);
  });

  it("is impossible when the range no longer reads as the fragment", () => {
    const segments = wordDiff("Ala i kot.", "Ala i pies.");
    expect(inPlaceEdits(scene, range, "Ala i kot.", segments, new Set([0]))).toBeNull();
  });
});

describe("proposing", () => {
  test.each<[string, string, string, string, string]>([
    ["everything", "Plan sceny", "  więcej napięcia ", "Przed. Mira idzie. Po.", "Co dzieje się w scenie: Plan sceny\n\nTekst przed fragmentem (tylko kontekst): …Przed. \n\nTekst po fragmencie (tylko kontekst):  Po.…\n\nDodatkowe życzenie autora: więcej napięcia\n\n"],
    ["the fragment alone", "", " ", "Mira idzie.", ""],
  ])("the message with %s", (_, plan, wish, sceneText, head) => {
    expect(redactionMessage("Mira idzie.", wish, plan, sceneText)).toBe(`${head}Fragment do przeredagowania:\n${delimited("Mira idzie.")}`);
  });

  it("sends the level's prompt with the expected output and reports a cut answer", async () => {
    const id = await sceneWith(doc(p(t("Mira idzie do lasu."))));
    updateAiSettings({ intervention: "swobodna" });
    service.standin.script(textAnswer("Mira biegnie", { stopReason: "max_tokens" }));
    service.platform.answers.push("Tak, wyślij");
    const result = await act(() => proposeRedaction({ sceneId: id, fragment: "Mira idzie do lasu.", wish: "", level: "bledy" }));
    expect(result.truncated).toBe(true);
    const body = service.standin.posts[0]!.body as { system: unknown; messages: Array<{ content: unknown }>; max_tokens: number };
    expect(JSON.stringify(body.system)).toContain(JSON.stringify(REDACTION_LEVELS.bledy.instruction).slice(1, -1));
    expect(JSON.stringify(body.messages[0].content)).toContain(JSON.stringify(`Fragment do przeredagowania:\n${delimited("Mira idzie do lasu.")}`).slice(1, -1));
    expect(body.max_tokens).toBe(maxTokensFor(callOptions("redaction", "Mira idzie do lasu.")));
  });
});
