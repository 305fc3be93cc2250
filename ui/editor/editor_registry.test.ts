// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { afterEach, describe, expect, it } from "vitest";
import { registerEditor, unregisterEditor, withEditorsReadOnly } from "./editor_registry";

const made: Array<[string, Editor]> = [];

function editor(key: string): Editor {
  const e = new Editor({ element: document.createElement("div"), extensions: [StarterKit], content: "<p>Tekst.</p>" });
  registerEditor(key, e);
  made.push([key, e]);
  return e;
}

afterEach(() => {
  for (const [key, e] of made.splice(0)) {
    unregisterEditor(key, e);
    e.destroy();
  }
});

describe("editors held read-only for a batch", () => {
  it("include one made while the batch runs, and all are given back afterwards without counting as edits", async () => {
    const before = editor("a");
    let updates = 0;
    before.on("update", () => updates++);
    let late: Editor | null = null;
    const seen = await withEditorsReadOnly(async () => {
      late = editor("b");
      late.on("update", () => updates++);
      return [before.isEditable, late.isEditable];
    });
    expect(seen).toEqual([false, false]);
    expect([before.isEditable, late!.isEditable]).toEqual([true, true]);
    expect(updates).toBe(0);
  });

  it("keeps an editor made during a nested batch locked until the outer one ends", async () => {
    let late: Editor | null = null;
    let afterInner: boolean | null = null;
    await withEditorsReadOnly(async () => {
      await withEditorsReadOnly(async () => {
        late = editor("c");
      });
      afterInner = late!.isEditable;
    });
    expect([afterInner, late!.isEditable]).toEqual([false, true]);
  });
});
