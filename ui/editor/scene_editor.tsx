// The editor of a scene's current text, alone on its page or one of many in a
// chapter; there its document may come from the reading of the whole view.
import { confirmDialog } from "../host/dialogs";
import { loadSceneDoc, reopenAsPlainText, saveSceneText } from "../data/scene_text";
import { countText } from "../doc/text_measures";
import type { DocJSON } from "../doc/doc";
import { BrokenDocError } from "../doc/stored_doc";
import { DocEditor } from "./doc_editor";

export const SCENE_PLACEHOLDER = "Zacznij pisać…";

/** A view's documents, each scene's promised by the query that reads it. */
export type Prefetched = Map<string, Promise<Map<string, DocJSON | null | BrokenDocError>>>;

async function repairScene(sceneId: string, broken: BrokenDocError): Promise<void> {
  const ok = await confirmDialog(
    "Scena otworzy się jako zwykły tekst, bez formatowania i wzmianek. Zapisany dokument trafi najpierw do historii zmian sceny, więc nic nie przepadnie.",
    { title: "Edytować jako zwykły tekst?", kind: "warning", okLabel: "Edytuj", cancelLabel: "Anuluj" },
  );
  if (ok) await reopenAsPlainText(sceneId, broken.plain);
}

/**
 * A scene's document from the view's reading, taken once: an editor made again
 * later (the scene moved within the view) or for a scene that was not read
 * with the others reads the project afresh.
 */
async function fromPrefetched(prefetched: Prefetched, sceneId: string): Promise<DocJSON | null> {
  const batch = prefetched.get(sceneId);
  if (!batch) return loadSceneDoc(sceneId);
  prefetched.delete(sceneId);
  const doc = (await batch).get(sceneId);
  if (doc instanceof BrokenDocError) throw doc;
  return doc ?? null;
}

/** The editor of a scene's current text. */
export function SceneEditor({ sceneId, autoFocus, prefetched }: { sceneId: string; autoFocus: boolean; prefetched?: Prefetched }) {
  return (
    <DocEditor
      lazy={prefetched !== undefined}
      docKey={sceneId}
      load={() => (prefetched ? fromPrefetched(prefetched, sceneId) : loadSceneDoc(sceneId))}
      save={(doc, plain) => saveSceneText(sceneId, doc, plain, countText(plain))}
      placeholder={SCENE_PLACEHOLDER}
      autoFocus={autoFocus}
      onRepair={(broken) => repairScene(sceneId, broken)}
    />
  );
}
