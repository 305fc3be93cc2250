// One scene as a page: its title, the writing tools, the version tabs, and
// either the scene's actions and editor or, while an alternative version is
// chosen, that version's line of actions and its own editor.
import { useStore } from "zustand";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { appStore, getState, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { prefsStore } from "../data/prefs";
import type { TreeNode } from "../data/records";
import { flushSave } from "../data/save_queue";
import { loadSceneDoc } from "../data/scene_text";
import { updateNode, updateScenePlan } from "../data/tree_ops";
import { currentVersionName, newVersionName } from "../data/variant_names";
import {
  createVariant,
  deleteVariant,
  listVariants,
  loadVariantDoc,
  makeVariantCurrent,
  renameVariant,
  saveVariantText,
  variantKey,
  type VariantEntry,
} from "../data/variants";
import { plainText } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { confirmDialog } from "../host/dialogs";
import { DocEditor } from "./doc_editor";
import { withEditorsReadOnly } from "./editor_registry";
import { AutoField } from "./fields/auto_field";
import { SceneActions } from "./scene_actions";
import { SceneEditor } from "./scene_editor";
import { VariantBar, type NewVersionKind } from "./variant_bar";
import { WritingToolsBar } from "./writing_tools_bar";
import "./variant_bar.css";

export const VARIANT_PLACEHOLDER = "Napisz tę wersję sceny…";

/** Until the editors a rewrite replaced are gone, so that none is given back its editing. */
function afterRebuild(): Promise<void> {
  return new Promise((resolve) => {
    const later = () => setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(later);
    else later();
  });
}

function VariantEditor({ id }: { id: string }) {
  return (
    <DocEditor
      docKey={variantKey(id)}
      load={() => loadVariantDoc(id)}
      save={(doc, plain) => saveVariantText(id, doc, countText(plain).words)}
      placeholder={VARIANT_PLACEHOLDER}
      autoFocus
    />
  );
}

export function ScenePage({ scene }: { scene: TreeNode }) {
  const sceneId = scene.id;
  const focus = useStore(prefsStore, (p) => p.focus);
  const reloadNonce = useStore(appStore, (s) => s.reloadNonce);
  const currentName = currentVersionName(useStore(appStore, (s) => s.scenes[sceneId]?.variantName));
  const [variants, setVariants] = useState<VariantEntry[]>([]);
  const [picked, setPicked] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Read synchronously, so that a second click in the same moment finds the page busy.
  const busyNow = useRef(false);
  const mounted = useRef(true);
  const chosen = picked !== null && variants.some((v) => v.id === picked) ? picked : null;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const readList = useCallback(async () => {
    const list = await listVariants(sceneId);
    if (mounted.current) setVariants(list);
  }, [sceneId]);

  // Another scene or texts rewritten behind the page: the current version, and the list read again.
  useEffect(() => {
    setPicked(null);
    readList().catch(reportError);
  }, [readList, reloadNonce]);

  // The panels stand aside while an alternative version is shown.
  useEffect(() => {
    setState({ activeVariant: chosen });
    return () => setState({ activeVariant: null });
  }, [chosen]);

  /** One operation at a time: a double click or a key pressed meanwhile does nothing. */
  const exclusive = async (work: () => Promise<void>) => {
    if (busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      reportError(error);
    } finally {
      busyNow.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const choose = (id: string | null) => {
    if (!busyNow.current) setPicked(id);
  };

  const add = (kind: NewVersionKind) =>
    exclusive(async () => {
      const id = await withEditorsReadOnly(async () => {
        await flushSave(sceneId);
        const doc = kind === "copy" ? await loadSceneDoc(sceneId) : null;
        const words = doc ? countText(plainText(doc, getState().entities)).words : 0;
        const existing = await listVariants(sceneId);
        return createVariant(sceneId, newVersionName(existing.length), doc, words);
      });
      await readList();
      if (mounted.current) setPicked(id);
    });

  const rename = (id: string | null, name: string) => {
    const saved = id === null ? updateScenePlan(sceneId, { variantName: name }) : renameVariant(id, name);
    saved
      .catch(reportError)
      .then(readList)
      .catch(reportError);
  };

  const makeCurrent = (variant: VariantEntry) =>
    exclusive(async () => {
      const yes = await confirmDialog(
        `Ustawić „${variant.name}” jako obowiązującą wersję sceny? To ją zobaczysz w widoku rozdziału, eksporcie i liczniku słów. Obecna wersja „${currentName}” zostanie jako wersja alternatywna.`,
        { title: "Zmienić obowiązującą wersję?", okLabel: "Ustaw", cancelLabel: "Anuluj" },
      );
      if (!yes) return;
      await withEditorsReadOnly(async () => {
        await flushSave(variantKey(variant.id));
        await flushSave(sceneId);
        if (await makeVariantCurrent(sceneId, variant.id)) await afterRebuild();
      });
      if (!mounted.current) return;
      setPicked(null);
      await readList();
    });

  const remove = (variant: VariantEntry) =>
    exclusive(async () => {
      const yes = await confirmDialog(
        `Usunąć „${variant.name}”? Jej tekst trafi do historii wersji sceny, więc da się go odzyskać.`,
        { title: "Usunąć wersję?", kind: "warning", okLabel: "Usuń", cancelLabel: "Anuluj" },
      );
      if (!yes) return;
      await withEditorsReadOnly(async () => {
        await flushSave(variantKey(variant.id));
        await deleteVariant(variant.id);
        if (mounted.current) setPicked(null);
        await afterRebuild();
      });
      await readList();
    });

  const shown = chosen === null ? null : variants.find((v) => v.id === chosen)!;
  // The same list while the same version is shown: the bar keys its work to it.
  const docKeys = useMemo(() => [chosen === null ? sceneId : variantKey(chosen)], [chosen, sceneId]);
  return (
    <>
      <AutoField
        className="scene-title"
        label="Tytuł sceny"
        placeholder="Tytuł sceny"
        value={scene.title}
        onSave={(title) => updateNode(sceneId, { title })}
      />
      {!focus && (
        <>
          <WritingToolsBar docKeys={docKeys} />
          <VariantBar
            currentName={currentName}
            variants={variants}
            chosen={chosen}
            busy={busy}
            onChoose={choose}
            onRename={rename}
            onAdd={(kind) => void add(kind)}
          />
          {shown ? (
            <div className="variant-line">
              <span className="variant-note">To wersja alternatywna — nie liczy się do eksportu ani licznika słów.</span>
              <button type="button" disabled={busy} onClick={() => void makeCurrent(shown)}>
                ★ Ustaw jako obowiązującą
              </button>
              <button type="button" className="variant-delete" disabled={busy} onClick={() => void remove(shown)}>
                Usuń wersję
              </button>
            </div>
          ) : (
            <SceneActions sceneId={sceneId} />
          )}
        </>
      )}
      {shown ? <VariantEditor key={shown.id} id={shown.id} /> : <SceneEditor sceneId={sceneId} autoFocus />}
    </>
  );
}
