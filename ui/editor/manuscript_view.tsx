// The manuscript view in the centre of the window: one scene as a page with
// its title, or a chapter or an act as continuous text, one editor per scene.
import { useStore } from "zustand";
import { useMemo, useState } from "react";
import { appStore, getState, selectNode } from "../data/app_state";
import { confirmDialog } from "../host/dialogs";
import { reportError } from "../data/errors";
import { prefsStore } from "../data/prefs";
import type { TreeNode } from "../data/records";
import { flushAll } from "../data/save_queue";
import { loadSceneDoc, loadSceneDocs, reopenAsPlainText, saveSceneText } from "../data/scene_text";
import { countText } from "../doc/text_measures";
import { addNodeNear, updateNode } from "../data/tree_ops";
import { childrenOf, displayTitle, scenesInOrder } from "../data/tree_rules";
import { DocEditor } from "./doc_editor";
import { AutoField } from "./fields/auto_field";
import { SceneActions } from "./scene_actions";
import { WritingToolsBar } from "./writing_tools_bar";
import type { DocJSON } from "../doc/doc";
import { BrokenDocError } from "../doc/stored_doc";
import "./editor.css";

export const SCENE_PLACEHOLDER = "Zacznij pisać…";

async function repairScene(sceneId: string, broken: BrokenDocError): Promise<void> {
  const ok = await confirmDialog(
    "Scena otworzy się jako zwykły tekst, bez formatowania i wzmianek. Zapisany dokument trafi najpierw do historii zmian sceny, więc nic nie przepadnie.",
    { title: "Edytować jako zwykły tekst?", kind: "warning", okLabel: "Edytuj", cancelLabel: "Anuluj" },
  );
  if (ok) await reopenAsPlainText(sceneId, broken.plain);
}

/** A view's documents, each scene's promised by the query that reads it. */
type Prefetched = Map<string, Promise<Map<string, DocJSON | null | BrokenDocError>>>;

/** About three screens of text: what the first query of a view reads. */
const FIRST_READ_CHARS = 12_000;

/**
 * Reads the documents of the scenes a view shows together: first those at its
 * top (until about three screens of text), then all the others in a second
 * query, so that the top is shown without waiting for the rest.
 */
function prefetchDocs(sceneIds: readonly string[], chars: (id: string) => number): Prefetched {
  let count = 0;
  for (let total = 0; count < sceneIds.length && (count === 0 || total < FIRST_READ_CHARS); count++) total += chars(sceneIds[count]!);
  const first = loadSceneDocs(sceneIds.slice(0, count));
  // The rest is read once the top has been drawn, so that the first frame is the top alone.
  const afterPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const rest = first
    .then(afterPaint, afterPaint)
    .then(() => loadSceneDocs(sceneIds.slice(count)));
  const out: Prefetched = new Map();
  sceneIds.forEach((id, i) => out.set(id, i < count ? first : rest));
  return out;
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

function add(kind: TreeNode["kind"]): void {
  void addNodeNear(kind);
}

function EmptyState() {
  return (
    <div className="manuscript-empty">
      <h2>Wybierz scenę</h2>
      <p>Kliknij scenę albo rozdział w drzewie po lewej.</p>
      <button type="button" className="primary" onClick={() => add("scene")}>
        + Nowa scena
      </button>
    </div>
  );
}

function ScenePage({ scene }: { scene: TreeNode }) {
  return (
    <>
      <AutoField
        className="scene-title"
        label="Tytuł sceny"
        placeholder="Tytuł sceny"
        value={scene.title}
        onSave={(title) => updateNode(scene.id, { title })}
      />
      <WritingToolsBar docKeys={[scene.id]} />
      <SceneActions sceneId={scene.id} />
      <SceneEditor sceneId={scene.id} autoFocus />
    </>
  );
}

function openAlone(sceneId: string): void {
  flushAll()
    .then(() => selectNode(sceneId))
    .catch(reportError);
}

function PartBody({ node, nested, prefetched }: { node: TreeNode; nested: boolean; prefetched: Prefetched }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const children = childrenOf(nodes, node.id);
  return (
    <section className={nested ? "manuscript-part nested" : "manuscript-part"}>
      <h1 className="part-title">{displayTitle(node, nodes)}</h1>
      {children.length === 0 && node.kind === "chapter" && (
        <div className="part-empty">
          <p>Ten rozdział nie ma jeszcze scen.</p>
          <button type="button" onClick={() => add("scene")}>
            + Scena
          </button>
        </div>
      )}
      {children.length === 0 && node.kind === "act" && (
        <div className="part-empty">
          <p>Ten akt nie ma jeszcze rozdziałów.</p>
          <button type="button" onClick={() => add("chapter")}>
            + Rozdział
          </button>
        </div>
      )}
      {children.map((child) =>
        child.kind === "scene" ? (
          <div key={child.id} className="manuscript-scene">
            <button type="button" className="scene-separator" title="Otwórz samą scenę" onClick={() => openAlone(child.id)}>
              <span>{displayTitle(child, nodes)}</span>
            </button>
            <SceneEditor sceneId={child.id} autoFocus={false} prefetched={prefetched} />
          </div>
        ) : (
          <PartBody key={child.id} node={child} nested prefetched={prefetched} />
        ),
      )}
    </section>
  );
}

/** A chapter or an act: the texts of all its scenes are read at once when it opens. */
function Part({ node }: { node: TreeNode }) {
  const [prefetched] = useState<Prefetched>(() => {
    const { nodes, stats } = getState();
    const docs = prefetchDocs(
      scenesInOrder(nodes, node.id).map((s) => s.id),
      (id) => stats[id]?.chars ?? 0,
    );
    // Each editor reports the failure of its own load.
    for (const batch of new Set(docs.values())) batch.catch(() => undefined);
    return docs;
  });
  const nodes = useStore(appStore, (s) => s.nodes);
  const docKeys = useMemo(() => scenesInOrder(nodes, node.id).map((s) => s.id), [nodes, node.id]);
  return (
    <>
      <WritingToolsBar docKeys={docKeys} />
      <PartBody node={node} nested={false} prefetched={prefetched} />
    </>
  );
}

export function ManuscriptView() {
  const selectedId = useStore(appStore, (s) => s.selectedId);
  const node = useStore(appStore, (s) => (s.selectedId ? s.nodes[s.selectedId] : undefined));
  const reloadNonce = useStore(appStore, (s) => s.reloadNonce);
  const { editorWidth, uiScale } = useStore(prefsStore);
  if (!selectedId || !node || node.deletedAt !== null) return <EmptyState />;
  const scale = uiScale > 0 ? uiScale : 1;
  return (
    <div className="manuscript" style={{ maxWidth: editorWidth / scale + 80 }} key={`${node.id}:${reloadNonce}`}>
      {node.kind === "scene" ? <ScenePage scene={node} /> : <Part node={node} />}
    </div>
  );
}
