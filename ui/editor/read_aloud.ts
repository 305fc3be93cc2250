// What reading aloud reads, and the reading itself: from the caret (or only
// the selection) of the starting editor through the following documents of
// the bar, one text block at a time. Each block is found only when its turn
// comes, at positions mapped through the author's edits meanwhile, so typing
// or a rebuilt view never leaves a stale range to select.
import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import type { Transaction } from "@tiptap/pm/state";
import { selectionText, type CardNames } from "../doc/doc_text";
import { editorFor, lastFocusedKey, requestEditor } from "./editor_registry";

export interface Segment {
  from: number;
  to: number;
  text: string;
}

/**
 * The first segment of doc within [from, to): the part of the first text
 * block inside the range whose text, trimmed, is not empty.
 */
export function nextSegment(doc: PMNode, from: number, to: number, cards?: CardNames): Segment | null {
  let found: Segment | null = null;
  const start = Math.max(0, from);
  const end = Math.min(doc.content.size, to);
  if (start >= end) return null;
  doc.nodesBetween(start, end, (node, pos) => {
    if (found) return false;
    if (!node.isTextblock) return true;
    const a = Math.max(pos + 1, start);
    const b = Math.min(pos + 1 + node.content.size, end);
    if (a < b) {
      const text = selectionText(doc, a, b, cards).trim();
      if (text !== "") found = { from: a, to: b, text };
    }
    return false;
  });
  return found;
}

/** Every segment of doc within [from, to), in order. */
export function segmentsIn(doc: PMNode, from: number, to: number, cards?: CardNames): Segment[] {
  const out: Segment[] = [];
  for (let s = nextSegment(doc, from, to, cards); s; s = nextSegment(doc, s.to, to, cards)) out.push(s);
  return out;
}

/** The key reading starts in: the last focused one when the bar has it, else the bar's first. */
export function startingKey(docKeys: readonly string[]): string | undefined {
  const focused = lastFocusedKey();
  return focused !== null && docKeys.includes(focused) ? focused : docKeys[0];
}

export interface ReadingHooks {
  /** Speaks one segment; "cancel" when the speech was stopped. */
  speak(text: string): Promise<"end" | "cancel">;
  /** Whether the author asked to stop. */
  stopped(): boolean;
  cards(): CardNames;
}

// Focus is taken for the selection to show, but not from a field the author is typing in.
function mayTakeFocus(): boolean {
  const active = typeof document !== "undefined" ? document.activeElement : null;
  if (!active || active === document.body) return true;
  return active.closest(".ProseMirror, .read-aloud") !== null;
}

function showSegment(editor: Editor, segment: Segment): void {
  const { state } = editor;
  const tr = state.tr.setSelection(TextSelection.create(state.doc, segment.from, segment.to)).scrollIntoView();
  editor.view.dispatch(tr);
  if (mayTakeFocus()) editor.view.focus();
}

/**
 * Reads one editor from `from` to `to` (null: to the end, wherever the end
 * moves); false when the reading was stopped or cancelled.
 */
async function readEditor(editor: Editor, from: number, to: number | null, hooks: ReadingHooks): Promise<boolean> {
  let next = from;
  let end = to;
  const follow = ({ transaction }: { transaction: Transaction }) => {
    if (!transaction.docChanged) return;
    next = transaction.mapping.map(next, 1);
    if (end !== null) end = transaction.mapping.map(end, -1);
  };
  editor.on("transaction", follow);
  try {
    for (;;) {
      if (hooks.stopped()) return false;
      if (editor.isDestroyed) return true;
      const { doc } = editor.state;
      const segment = nextSegment(doc, next, end ?? doc.content.size, hooks.cards());
      if (!segment) return true;
      next = segment.to;
      showSegment(editor, segment);
      if ((await hooks.speak(segment.text)) === "cancel") return false;
    }
  } finally {
    editor.off("transaction", follow);
  }
}

/**
 * Reads the bar's documents aloud: in the starting editor the selection when
 * it spans more than one position (and nothing else), otherwise from the
 * caret to the end and then every following document whole. Editors of far
 * scenes not built yet are built when reading reaches them; keys without an
 * editor, and editors gone meanwhile, are skipped. Rejects on the first error.
 */
export async function readAloud(docKeys: readonly string[], hooks: ReadingHooks): Promise<void> {
  const first = startingKey(docKeys);
  if (first === undefined) return;
  const keys = docKeys.slice(docKeys.indexOf(first));
  for (const [index, key] of keys.entries()) {
    if (hooks.stopped()) return;
    const editor = editorFor(key) ?? (await requestEditor(key));
    if (!editor || editor.isDestroyed) continue;
    if (index === 0) {
      const { from, to } = editor.state.selection;
      if (to - from > 1) {
        await readEditor(editor, from, to, hooks);
        return;
      }
      if (!(await readEditor(editor, from, null, hooks))) return;
    } else if (!(await readEditor(editor, 0, null, hooks))) {
      return;
    }
  }
}
