// Opening a scene in the manuscript view, optionally with a phrase to show.
import { selectNode, setState } from "../data/app_state";
import { flushAll } from "../data/save_queue";

export async function openScene(sceneId: string, query?: string): Promise<void> {
  await flushAll();
  selectNode(sceneId);
  setState({ view: "tekst", highlight: query ? { sceneId, query } : null });
}
