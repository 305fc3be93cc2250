// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { TextSelection } from "@tiptap/pm/state";
import { describe, expect, it } from "vitest";
import type { TreeNode } from "../data/records";
import { doc, mention, p, t } from "../doc/test_docs";
import { editorsLocked, subscribeEditors, withEditorsReadOnly } from "../editor/editor_registry";
import { useTestHost } from "../test/harness";
import { editorTestHooks, openSceneEditor, sceneWith } from "./comment_test_kit";
import { panelSceneId, usePanelSelection, useSceneKeyed } from "./panel_scene";

useTestHost();

editorTestHooks();

const node = (id: string, kind: TreeNode["kind"], parentId: string | null): TreeNode => ({
  id,
  parentId,
  kind,
  title: id,
  summary: "",
  sortKey: "a0",
  deletedAt: null,
});

const NODES = Object.fromEntries(
  [node("A1", "act", null), node("C1", "chapter", "A1"), node("C2", "chapter", "A1"), node("S1", "scene", "C1"), node("S2", "scene", "C2")].map((n) => [
    n.id,
    n,
  ]),
);

describe("the panel's scene", () => {
  it.each([
    ["a selected scene", "S1", "S2", "S1"],
    ["a chapter with the last focused scene inside", "C1", "S1", "S1"],
    ["an act with the last focused scene deep inside", "A1", "S2", "S2"],
    ["a chapter whose last focused scene lies elsewhere", "C1", "S2", null],
    ["a chapter after a card's text was focused", "C1", "entity:X", null],
    ["a chapter with nothing focused", "C1", null, null],
    ["nothing selected", null, "S1", null],
  ])("for %s", (_name, selected, lastKey, expected) => {
    expect(panelSceneId(NODES, selected, lastKey)).toBe(expected);
  });
});

function Selection({ sceneId }: { sceneId: string }) {
  const selection = usePanelSelection(sceneId);
  return <output data-testid="selection">{JSON.stringify(selection)}</output>;
}

describe("the panel's selection", () => {
  it("follows every selection change of the scene's editor, as the assistant reads the text", async () => {
    const id = await sceneWith(doc(p(t("Ala ma "), mention(null, "Kota")), p(t("   ")), p(t("I psa."))));
    const editor = await openSceneEditor(id);
    render(<Selection sceneId={id} />);
    const shown = () => JSON.parse(screen.getByTestId("selection").textContent!) as unknown;
    const select = (from: number, to: number) =>
      act(() => void editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to))));

    // Read at once, without waiting for the once-a-second look.
    select(5, 20);
    expect(shown()).toEqual({ from: 5, to: 20, text: "ma Kota\n\n   \n\nI ps" });
    select(5, 6);
    expect(shown()).toBeNull();
    select(11, 14);
    expect(shown()).toBeNull(); // only white space
    select(3, 3);
    expect(shown()).toBeNull();
  });

  it("tells its listeners when editors are locked for a batch and when one goes", async () => {
    const id = await sceneWith(doc(p(t("Tekst."))));
    await openSceneEditor(id);
    let calls = 0;
    const stop = subscribeEditors(() => void calls++);
    let lockedInside = false;
    await withEditorsReadOnly(async () => {
      lockedInside = editorsLocked();
    });
    expect([lockedInside, editorsLocked(), calls]).toEqual([true, false, 2]);
    cleanup();
    expect(calls).toBe(3);
    stop();
  });
});

function Keyed({ sceneId, grab }: { sceneId: string; grab: (set: (v: string) => void) => void }) {
  const [value, set] = useSceneKeyed(sceneId, "");
  grab(set);
  return <output data-testid="keyed">{value}</output>;
}

describe("state kept per scene", () => {
  it("lets a setter taken in one scene write only that scene's value", () => {
    let setA: (v: string) => void = () => undefined;
    const { rerender } = render(<Keyed sceneId="A" grab={(s) => (setA = s)} />);
    const inA = setA;
    rerender(<Keyed sceneId="B" grab={() => undefined} />);
    act(() => inA("odpowiedź dla A"));
    expect(screen.getByTestId("keyed").textContent).toBe("");
    rerender(<Keyed sceneId="A" grab={() => undefined} />);
    expect(screen.getByTestId("keyed").textContent).toBe("odpowiedź dla A");
  });
});
