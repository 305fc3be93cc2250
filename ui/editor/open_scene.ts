// Opening a scene in the manuscript view, optionally with a phrase to show.
import { selectNode, setState } from "../data/app_state";
import { flushAll } from "../data/save_queue";

/** With a comment id, the query is that comment's quote and its anchor is what gets selected. */
export async function openScene(sceneId: string, query?: string, commentId?: string): Promise<void> {
  await flushAll();
  selectNode(sceneId);
  setState({ view: "tekst", highlight: query ? { sceneId, query, ...(commentId ? { commentId } : {}) } : null });
}
