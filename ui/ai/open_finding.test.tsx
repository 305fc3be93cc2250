// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { useStore } from "zustand";
import { describe, expect, it } from "vitest";
import { appStore, getState, setRightTab, setState } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { saveSceneDoc } from "../data/scene_text";
import type { DocJSON } from "../doc/doc";
import { selectionText } from "../doc/doc_text";
import { comment, doc, mention, p, t } from "../doc/test_docs";
import { editorFor } from "../editor/editor_registry";
import { ManuscriptView } from "../editor/manuscript_view";
import { useTestHost } from "../test/harness";
import { editorTestHooks, sceneWith } from "./comment_test_kit";
import { storeComments } from "./comments_store";
import { openFinding } from "./open_finding";
import { startPinningFindings } from "./pin_findings";

useTestHost();

let stop: (() => void) | null = null;

editorTestHooks(() => {
  stop?.();
  stop = null;
});

/** The centre of the window as far as these tests need it: the manuscript only while "Tekst" is shown. */
function Centre() {
  const view = useStore(appStore, (s) => s.view);
  return view === "tekst" ? <ManuscriptView /> : <p>Spójność</p>;
}

type Case = [name: string, text: (findingId: string) => DocJSON, quote: string, pinner: boolean, range: { from: number; to: number }, selected?: string];

describe("the finding link", () => {
  it.each<Case>([
    [
      // The quote stands in the first paragraph too: the anchor, not the first match, is what the finding is about.
      "selects the pinned anchor",
      (id) => doc(p(t("Ala ma kota. Kot ma Alę.")), p(t("Ola ma psa. "), t("Ala ma kota", comment(id)), t("."))),
      "Ala ma kota",
      false,
      { from: 39, to: 50 },
    ],
    [
      // Edited since it was pinned: the words elsewhere are not what the finding was about.
      "selects the anchor after its words changed",
      (id) => doc(p(t("Ala ma kota.")), p(t("Ala ma psa", comment(id)), t("."))),
      "Ala ma kota",
      false,
      { from: 15, to: 25 },
      "Ala ma psa",
    ],
    [
      // A quote running over a mention is found the way comments are pinned, mention by its name.
      "selects the quote of a finding with no anchor",
      () => doc(p(t("Wtedy "), mention("MIRA", "Mira"), t(" weszła do sali."))),
      "Mira weszła do sali",
      false,
      { from: 7, to: 23 },
    ],
    [
      "selects the anchor of a finding pinned as its editor was created",
      () => doc(p(t("Wtedy "), mention("MIRA", "Mira"), t(" weszła do sali."))),
      "Mira weszła do sali",
      true,
      { from: 7, to: 23 },
    ],
  ])("%s, with the notes tab shown beside the text", async (_name, text, quote, pinner, range, selected = quote) => {
    const sceneId = await sceneWith(doc(p(t("."))));
    await storeComments(sceneId, [{ quote, category: "chronologia", comment: "Za wcześnie.", confidence: "srednia", refs: [] }], null);
    const id = Object.keys(getState().comments)[0]!;
    await saveSceneDoc(sceneId, text(id));
    if (pinner) stop = startPinningFindings();
    // As the writing layout leaves it: no right panel, another tab; the consistency view shown.
    setPrefs({ showRight: false });
    setRightTab("scena");
    setState({ view: "spojnosc", selectedId: null });
    render(<Centre />);

    act(() => openFinding(id));
    expect(getState().activeComment).toBe(id);
    expect(getState().rightTab).toBe("uwagi");
    expect(prefsStore.getState().showRight).toBe(true);

    await waitFor(() => expect(editorFor(sceneId)?.state.selection.empty).toBe(false));
    const editor = editorFor(sceneId)!;
    expect(getState().view).toBe("tekst");
    expect(getState().selectedId).toBe(sceneId);
    expect({ from: editor.state.selection.from, to: editor.state.selection.to }).toEqual(range);
    expect(selectionText(editor.state.doc, range.from, range.to, getState().entities)).toBe(selected);
    expect(getState().highlight).toBeNull();
  });

  it("does nothing for a comment that no longer exists", async () => {
    await sceneWith(doc(p(t("."))));
    setState({ view: "spojnosc" });
    act(() => openFinding("ZNIKNIETY"));
    expect(getState()).toMatchObject({ view: "spojnosc", activeComment: null, highlight: null });
  });
});
