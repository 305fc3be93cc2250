// The selected thread: its name, its template's fields, the way to the
// trash, and its scenes with their roles. Rebuilt for each thread (keyed by
// the caller), so nothing typed for one thread lands in another.
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { THREAD_TEMPLATE } from "../data/card_kinds";
import { updateCard } from "../data/cards";
import { reportError } from "../data/errors";
import { createLink, deleteLink, setLinkLabel } from "../data/links";
import type { Card, TreeNode } from "../data/records";
import { displayTitle, scenesInOrder, type NodeMap } from "../data/tree_rules";
import { askTrashCard, run } from "../cards/card_actions";
import { FieldRow } from "../cards/card_page";
import { openScene } from "../editor/open_scene";
import { AutoField } from "../editor/fields/auto_field";
import { PickerField, type PickerOption } from "../editor/fields/picker_field";
import { ROLES, THREAD_LINK, threadScenes, type ThreadScene } from "./thread_matrix_data";

export const NAME_PLACEHOLDER = "Nazwa wątku";

let nameToFocus: string | null = null;

/** Asks the next detail shown for this thread to put the focus in its name (a thread just made). */
export function focusNameOnShow(id: string): void {
  nameToFocus = id;
}

function chapterTitle(scene: TreeNode, nodes: NodeMap): string {
  const parent = scene.parentId === null ? undefined : nodes[scene.parentId];
  return parent ? displayTitle(parent, nodes) : "";
}

export function ThreadDetail({ thread, color }: { thread: Card; color: string }) {
  const templates = useStore(appStore, (s) => s.templates);
  const nameField = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (nameToFocus !== thread.id) return;
    nameToFocus = null;
    nameField.current?.querySelector("input")?.focus();
  }, [thread.id]);
  const fields = templates[thread.templateId ?? THREAD_TEMPLATE]?.fields ?? [];
  return (
    <section className="thread-detail" style={{ borderTopColor: color }} aria-label={`Wątek: ${thread.name.trim() || NAME_PLACEHOLDER}`}>
      <div className="card-name thread-detail-name" ref={nameField}>
        <AutoField value={thread.name} label={NAME_PLACEHOLDER} placeholder={NAME_PLACEHOLDER} onSave={(name) => updateCard(thread.id, { name })} />
      </div>
      <div className="thread-detail-columns">
        <div className="thread-detail-fields">
          {fields.map((field) => (
            <FieldRow key={field.id} card={thread} shown={{ field, origin: "template" }} />
          ))}
          <div className="thread-detail-foot">
            <button type="button" className="danger-button" onClick={() => void askTrashCard(thread.id)}>
              Do kosza
            </button>
          </div>
        </div>
        <ThreadSceneList threadId={thread.id} />
      </div>
    </section>
  );
}

function ThreadSceneList({ threadId }: { threadId: string }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const links = useStore(appStore, (s) => s.links);
  const scenes = useMemo(() => threadScenes(nodes, links, threadId), [nodes, links, threadId]);
  // The picker's options are built only once it takes the focus: a long book has thousands of scenes.
  const [picking, setPicking] = useState(false);
  const options: PickerOption[] = useMemo(() => {
    if (!picking) return [];
    const linked = new Set(scenes.map((s) => s.scene.id));
    return scenesInOrder(nodes)
      .filter((scene) => !linked.has(scene.id))
      .map((scene) => ({ id: scene.id, label: displayTitle(scene, nodes), hint: chapterTitle(scene, nodes) || undefined }));
  }, [picking, nodes, scenes]);
  return (
    <div className="thread-scenes">
      <h3 className="thread-section-title">Sceny tego wątku ({scenes.length})</h3>
      {scenes.length > 0 && (
        <ul className="thread-scene-rows">
          {scenes.map((entry) => (
            <ThreadSceneRow key={entry.link.id} entry={entry} nodes={nodes} />
          ))}
        </ul>
      )}
      <div className="thread-scene-add" onFocus={() => setPicking(true)}>
        <PickerField
          options={options}
          placeholder="dodaj scenę…"
          onPick={(sceneId) => run(createLink(sceneId, threadId, THREAD_LINK))}
        />
      </div>
    </div>
  );
}

function ThreadSceneRow({ entry, nodes }: { entry: ThreadScene; nodes: NodeMap }) {
  const { scene, link } = entry;
  const title = displayTitle(scene, nodes);
  const chapter = chapterTitle(scene, nodes);
  // A role typed elsewhere (an imported file) stays choosable, as a field's unknown value does.
  const roles = link.label !== "" && !ROLES.includes(link.label) ? [...ROLES, link.label] : ROLES;
  return (
    <li className="thread-scene-row">
      <button type="button" className="scene-link" onClick={() => openScene(scene.id).catch(reportError)}>
        <span className="scene-link-title">{title}</span>
        {chapter !== "" && <span className="scene-link-parent">{chapter}</span>}
      </button>
      <select aria-label={`Rola sceny „${title}” w wątku`} value={link.label} onChange={(e) => run(setLinkLabel(link.id, e.target.value))}>
        <option value="">rola…</option>
        {roles.map((role) => (
          <option key={role} value={role}>
            {role}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="icon-button small"
        title="Odłącz scenę od wątku"
        aria-label={`Odłącz scenę „${title}” od wątku`}
        onClick={() => run(deleteLink(link.id))}
      >
        ×
      </button>
    </li>
  );
}
