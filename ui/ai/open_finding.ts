// A finding's link in the consistency view: the finding becomes the active
// comment with the notes tab shown beside the text (also in the writing
// layout, which hides the right panel), and its scene opens with the anchor
// selected, or the quote where the anchor is missing.
import { getState, setRightTab, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { setPrefs } from "../data/prefs";
import { openScene } from "../editor/open_scene";

export function openFinding(commentId: string): void {
  const comment = getState().comments[commentId];
  if (!comment) return;
  setState({ activeComment: commentId });
  setRightTab("uwagi");
  setPrefs({ showRight: true });
  openScene(comment.sceneId, comment.quote, commentId).catch(reportError);
}
