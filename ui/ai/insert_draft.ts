// Putting a draft into the scene's text at the cursor. Only into an editor
// that shows the scene, only after the author said yes, and only once the
// text as it was is kept in the history: the insertion itself is one change
// of that editor, saved like typing and taken back whole by one undo.
import type { Editor } from "@tiptap/core";
import { closeHistory } from "@tiptap/pm/history";
import { Fragment, Slice } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { flushSave } from "../data/save_queue";
import { snapshotRevision } from "../data/scene_text";
import { editorFor, editorsLocked } from "../editor/editor_registry";
import { confirmDialog, noticeBox } from "../host/dialogs";
import { draftDoc } from "./drafts";

export const NO_OPEN_EDITOR = "Otwórz tę scenę w zakładce Tekst i ustaw kursor tam, gdzie ma trafić tekst.";
export const INSERT_QUESTION = "Wstawić ten szkic do tekstu sceny w miejscu kursora? Obecny tekst trafi najpierw do historii wersji.";
export const EDITOR_BUSY = "Tekstu tej sceny nie można teraz zmieniać — spróbuj ponownie za chwilę.";

function liveEditor(sceneId: string): Editor | null {
  const editor = editorFor(sceneId);
  return editor && !editor.isDestroyed ? editor : null;
}

function canEdit(editor: Editor): boolean {
  return editor.isEditable && !editorsLocked();
}

/**
 * Inserts the draft's paragraphs after the end of the editor's selection as
 * one undoable change; the cursor lands after them.
 */
export function insertParagraphs(editor: Editor, text: string): void {
  const { state } = editor;
  const blocks = state.schema.nodeFromJSON(draftDoc(text)).content;
  const at = state.selection.to;
  // Its own step in the history, even right after typing.
  const tr = closeHistory(state.tr);
  tr.replaceRange(at, at, new Slice(Fragment.from(blocks), 0, 0));
  const end = tr.mapping.map(at, 1);
  tr.setSelection(TextSelection.near(tr.doc.resolve(end), -1)).scrollIntoView();
  editor.view.dispatch(tr);
}

/**
 * Asks and inserts. False when nothing was inserted (no open editor, the
 * author declined); storage failures are thrown for the caller to report.
 */
export async function insertDraft(sceneId: string, text: string): Promise<boolean> {
  const shown = liveEditor(sceneId);
  if (!shown) {
    await noticeBox(NO_OPEN_EDITOR, { title: "Wstawianie szkicu" });
    return false;
  }
  if (!canEdit(shown)) throw new Error(EDITOR_BUSY);
  const yes = await confirmDialog(INSERT_QUESTION, { title: "Wstawić tekst AI?", okLabel: "Wstaw", cancelLabel: "Anuluj" });
  if (!yes) return false;
  await flushSave(sceneId);
  await snapshotRevision(sceneId, "przed-wstawieniem-ai");
  // The editor may have closed or been locked while the author was asked.
  const editor = liveEditor(sceneId);
  if (!editor) {
    await noticeBox(NO_OPEN_EDITOR, { title: "Wstawianie szkicu" });
    return false;
  }
  if (!canEdit(editor)) throw new Error(EDITOR_BUSY);
  insertParagraphs(editor, text);
  return true;
}
