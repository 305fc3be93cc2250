// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { createCard, updateCard } from "../data/cards";
import { PREFS_KEY, prefsStore, setPrefs } from "../data/prefs";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach, stubLayout } from "../test/render_hooks";
import { doc, p, t } from "../doc/test_docs";
import { DocEditor } from "./doc_editor";
import { DocView } from "./doc_view";
import { editorFor } from "./editor_registry";
import { ManuscriptView } from "./manuscript_view";

const testHost = useTestHost();

beforeAll(stubLayout);

cleanupAfterEach(() => setPrefs({ checkRepeats: false, checkLong: false, focus: false }));

const LONG = `${Array.from({ length: 36 }, () => "la").join(" ")}.`;
const TEXT = `Kosz i kosz. Teodor i Teodor. ${LONG}`;

/** A chapter of two scenes with the same text, shown whole; a card's compact editor and a still view (as in the history) with it too. */
async function chapterShown(): Promise<{ scenes: string[] }> {
  await createNovel("Próba");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  const second = await createNode("scene", chapter);
  for (const id of [first, second]) await saveSceneText(id, doc(p(t(TEXT))), TEXT, { words: 42, chars: TEXT.length });
  act(() => selectNode(chapter));
  render(
    <>
      <ManuscriptView />
      <div className="card-text">
        <DocEditor docKey="card:x" compact load={async () => doc(p(t(TEXT)))} save={async () => undefined} />
      </div>
      <DocView doc={doc(p(t(TEXT)))} />
    </>,
  );
  await waitFor(() => {
    if (!editorFor(first) || !editorFor(second) || !editorFor("card:x")) throw new Error("editors not ready");
  });
  return { scenes: [first, second] };
}

/** The marks of one class in each scene editor, as "text|tooltip". */
const marks = (scenes: string[], className: string) =>
  scenes.map((id) => [...editorFor(id)!.view.dom.querySelectorAll(`.${className}`)].map((e) => `${e.textContent}|${e.getAttribute("title")}`));

const storedPrefs = () => JSON.parse(testHost().local.getItem(PREFS_KEY) ?? "{}") as Record<string, unknown>;

describe("writing tools bar", () => {
  it.each([
    {
      label: "powtórzenia",
      pref: "checkRepeats" as const,
      className: "rep",
      expected: ["Kosz|Powtórzenie: „kosz”", "kosz|Powtórzenie: „kosz”", "Teodor|Powtórzenie: „Teodor”", "Teodor|Powtórzenie: „Teodor”"],
    },
    { label: "długie zdania", pref: "checkLong" as const, className: "long-sentence", expected: [`${LONG}|Długie zdanie: 36 słów`] },
  ])("toggle $label marks every open scene editor at once and is remembered", async ({ label, pref, className, expected }) => {
    const { scenes } = await chapterShown();
    const toggle = screen.getByRole("button", { name: label });
    expect(toggle.getAttribute("aria-pressed")).toBe("false");
    expect(marks(scenes, className)).toEqual([[], []]);

    act(() => void fireEvent.click(toggle));
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    expect(prefsStore.getState()[pref]).toBe(true);
    expect(storedPrefs()[pref]).toBe(true);
    expect(marks(scenes, className)).toEqual([expected, expected]);
    // A card's text is no prose, and a still view shows a text as stored: neither is checked.
    expect(editorFor("card:x")!.view.dom.querySelector(".rep, .long-sentence")).toBeNull();
    expect(document.querySelector(".doc-view")!.textContent).toBe(TEXT);
    expect(document.querySelector(".doc-view .rep, .doc-view .long-sentence")).toBeNull();

    act(() => void fireEvent.click(toggle));
    expect(storedPrefs()[pref]).toBe(false);
    expect(marks(scenes, className)).toEqual([[], []]);
  });

  it("a card named after a repeated word takes its marks away in every editor", async () => {
    const { scenes } = await chapterShown();
    act(() => void fireEvent.click(screen.getByRole("button", { name: "powtórzenia" })));
    const id = await act(() => createCard("postac", "t-postac", "Teo"));
    // "Teo" is too short to be a name stem; renamed, the character covers "Teodor".
    expect(marks(scenes, "rep")[0]).toHaveLength(4);
    await act(() => updateCard(id, { name: "Teodor Kos" }));
    expect(marks(scenes, "rep")).toEqual([["Kosz|Powtórzenie: „kosz”", "kosz|Powtórzenie: „kosz”"], ["Kosz|Powtórzenie: „kosz”", "kosz|Powtórzenie: „kosz”"]]);
  });

  it("is hidden in focus mode", async () => {
    await chapterShown();
    expect(screen.getByRole("toolbar", { name: "Narzędzia pisania" })).toBeTruthy();
    act(() => setPrefs({ focus: true }));
    expect(screen.queryByRole("toolbar", { name: "Narzędzia pisania" })).toBeNull();
  });
});
