// What follows an operation that rewrote stored scene texts in one batch
// (split, merge, replace and its undo): the project is read again, the given
// scene selected in the text view, and every open editor loads anew.
import { getState, selectNode, setState } from "./app_state";
import { notePlainTextChanged } from "./plain_text_changes";
import { bumpReloadNonce } from "./scene_text";
import { reloadNovel } from "./session";

/**
 * Reloads the project after a batch that wrote the texts of `written` scenes,
 * tells the project search about them, selects `selectId` (when it still
 * exists) and shows the text view.
 */
export async function showRewritten(selectId: string | null, written: readonly string[]): Promise<void> {
  notePlainTextChanged(...written);
  await reloadNovel();
  if (selectId !== null && getState().nodes[selectId]) selectNode(selectId);
  setState({ view: "tekst" });
  bumpReloadNonce();
}
