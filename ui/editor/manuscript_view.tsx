// The manuscript view in the centre of the window: one scene as a page with
// its title, or a chapter or an act as continuous text, one editor per scene.
import { useStore } from "zustand";
import { useMemo, useState } from "react";
import { appStore, getState, selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import { prefsStore } from "../data/prefs";
import type { TreeNode } from "../data/records";
import { flushAll } from "../data/save_queue";
import { loadSceneDocs } from "../data/scene_text";
import { addNodeNear } from "../data/tree_ops";
import { childrenOf, displayTitle, scenesInOrder } from "../data/tree_rules";
import { ScenePage } from "./scene_page";
import { SceneEditor, type Prefetched } from "./scene_editor";
import { WritingToolsBar } from "./writing_tools_bar";
import "./editor.css";

export { SCENE_PLACEHOLDER, SceneEditor } from "./scene_editor";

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
