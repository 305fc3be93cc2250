// The formatting bar that floats above a selection in a focused, editable
// editor; in scene editors it also starts an author's note on the selection.
import type { Editor } from "@tiptap/core";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { getState, setRightTab, setState } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { selectionText } from "../doc/doc_text";

interface BarState {
  left: number;
  top: number;
}

function barPlace(editor: Editor): BarState | null {
  const { selection } = editor.state;
  if (selection.empty || !editor.isFocused || !editor.isEditable) return null;
  try {
    const start = editor.view.coordsAtPos(selection.from);
    const end = editor.view.coordsAtPos(selection.to);
    const top = Math.min(start.top, end.top);
    const left = start.top === end.top ? (start.left + end.right) / 2 : start.left;
    return { left: Math.max(8, left), top: Math.max(8, top - 44) };
  } catch {
    return { left: 8, top: 8 };
  }
}

/** Starts an author's note on the selection: the right panel's notes tab takes it from here. */
export function startAuthorNote(editor: Editor, sceneId: string): void {
  const { from, to } = editor.state.selection;
  const quote = selectionText(editor.state.doc, from, to, getState().entities).trim();
  if (quote === "") return;
  setState({ pendingNote: { sceneId, from, to, quote } });
  setRightTab("uwagi");
  setPrefs({ showRight: true });
}

interface Button {
  label: string;
  title: string;
  active: (e: Editor) => boolean;
  run: (e: Editor) => void;
}

const BUTTONS: Button[] = [
  { label: "B", title: "Pogrubienie (Ctrl+B)", active: (e) => e.isActive("bold"), run: (e) => e.chain().focus().toggleBold().run() },
  { label: "K", title: "Kursywa (Ctrl+I)", active: (e) => e.isActive("italic"), run: (e) => e.chain().focus().toggleItalic().run() },
  { label: "P", title: "Podkreślenie (Ctrl+U)", active: (e) => e.isActive("underline"), run: (e) => e.chain().focus().toggleUnderline().run() },
  { label: "S", title: "Przekreślenie", active: (e) => e.isActive("strike"), run: (e) => e.chain().focus().toggleStrike().run() },
  { label: "„”", title: "Cytat / list", active: (e) => e.isActive("blockquote"), run: (e) => e.chain().focus().toggleBlockquote().run() },
];

export function FormatBar({ editor, sceneId }: { editor: Editor; sceneId: string | null }) {
  const [place, setPlace] = useState<BarState | null>(null);
  const [, redraw] = useState(0);
  const focusMode = useStore(prefsStore, (p) => p.focus);

  useEffect(() => {
    // While the bar is hidden, a keystroke costs no drawing.
    let shown = false;
    const follow = () => {
      const next = barPlace(editor);
      if (!next && !shown) return;
      shown = next !== null;
      setPlace(next);
      redraw((n) => n + 1);
    };
    // Leaving the editor hides the bar; a press on the bar keeps the focus in the text.
    const hide = () => {
      shown = false;
      setPlace(null);
    };
    editor.on("selectionUpdate", follow);
    editor.on("transaction", follow);
    editor.on("focus", follow);
    editor.on("blur", hide);
    return () => {
      editor.off("selectionUpdate", follow);
      editor.off("transaction", follow);
      editor.off("focus", follow);
      editor.off("blur", hide);
    };
  }, [editor]);

  if (!place || focusMode) return null;
  return (
    <div className="menu format-bar" style={{ left: place.left, top: place.top }} role="toolbar" aria-label="Formatowanie">
      {BUTTONS.map((b) => (
        <button
          key={b.label}
          type="button"
          title={b.title}
          className={b.active(editor) ? "on" : undefined}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => b.run(editor)}
        >
          {b.label}
        </button>
      ))}
      {sceneId !== null && (
        <button
          type="button"
          title="Dodaj swoją uwagę do zaznaczenia"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            startAuthorNote(editor, sceneId);
            editor.commands.focus();
          }}
        >
          💬
        </button>
      )}
    </div>
  );
}
