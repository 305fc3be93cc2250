// "Organizuj scenę": splitting the scene at the caret and merging it with the
// next one. Both rewrite stored texts, so they run with every editor
// read-only under a cover, and their failures stay here, under the buttons.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { mergeWithNext, splitScene } from "../data/scene_split";
import { confirmDialog } from "../host/dialogs";
import { BusyCover } from "../widgets/busy_cover";
import { editorFor, withEditorsReadOnly } from "./editor_registry";
import "./scene_actions.css";

interface Action {
  title: string;
  question: string;
  run: (sceneId: string, position: number) => Promise<unknown>;
}

const SPLIT: Action = {
  title: "Podziel scenę",
  question: "Podzielić scenę przy kursorze? Plan i powiązania zostaną skopiowane do nowej sceny. Oryginał pozostanie w historii.",
  run: splitScene,
};

const MERGE: Action = {
  title: "Połącz sceny",
  question:
    "Połączyć z następną sceną w rozdziale? Jej tekst i powiązania zostaną dołączone, a oryginalna scena wraz ze swoim planem i wariantami trafi do kosza.",
  run: (sceneId) => mergeWithNext(sceneId),
};

export function SceneActions({ sceneId }: { sceneId: string }) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<{ sceneId: string; message: string } | null>(null);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const start = async (action: Action) => {
    if (running.current) return;
    const editor = editorFor(sceneId);
    if (!editor || editor.isDestroyed) return;
    const position = editor.state.selection.from;
    running.current = true;
    try {
      const confirmed = await confirmDialog(action.question, { title: action.title, okLabel: "Wykonaj", cancelLabel: "Anuluj" });
      if (!confirmed) return;
      // The buttons and the cover are shown before the first write, not after it.
      flushSync(() => {
        setBusy(true);
        setFailure(null);
      });
      await withEditorsReadOnly(() => action.run(sceneId, position));
    } catch (error) {
      if (mounted.current) setFailure({ sceneId, message: error instanceof Error ? error.message : String(error) });
    } finally {
      running.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const message = failure?.sceneId === sceneId ? failure.message : null;
  return (
    <details className="scene-actions">
      <summary>Organizuj scenę</summary>
      <div className="scene-actions-buttons">
        <button type="button" disabled={busy} onClick={() => void start(SPLIT)}>
          Podziel przy kursorze…
        </button>
        <button type="button" disabled={busy} onClick={() => void start(MERGE)}>
          Połącz z następną…
        </button>
      </div>
      {message !== null && (
        <p className="scene-actions-error" role="alert">
          {message}
        </p>
      )}
      {busy && <BusyCover text="Zapisuję zmiany…" />}
    </details>
  );
}
