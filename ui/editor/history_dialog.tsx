// The scene's history ("Historia zmian sceny"): its revisions newest first,
// the chosen one shown read-only beside the list, and restoring it.
import { useEffect, useState } from "react";
import { reportError } from "../data/errors";
import { flushSave } from "../data/save_queue";
import { listRevisions, loadRevisionDoc, restoreRevision, revisionLabel, type RevisionEntry } from "../data/scene_text";
import { wordsLabel } from "../doc/text_measures";
import { confirmDialog } from "../host/dialogs";
import { Dialog } from "../widgets/dialog";
import type { DocJSON } from "../doc/doc";
import { DocView } from "./doc_view";
import "./history.css";

export const NO_REVISIONS =
  "Ta scena nie ma jeszcze zapisanych wersji. Wersje powstają same (co ok. 10 minut pisania) albo po kliknięciu „Zapamiętaj wersję”.";


export function HistoryDialog({ sceneId, onClose }: { sceneId: string; onClose: () => void }) {
  const [revisions, setRevisions] = useState<RevisionEntry[] | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [doc, setDoc] = useState<{ id: string; doc: DocJSON } | null>(null);
  const [docError, setDocError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    flushSave(sceneId)
      .catch(() => undefined)
      .then(() => listRevisions(sceneId))
      .then((list) => {
        if (!live) return;
        setRevisions(list);
        setChosen(list[0]?.id ?? null);
      })
      .catch(reportError);
    return () => {
      live = false;
    };
  }, [sceneId]);

  useEffect(() => {
    if (chosen === null) return;
    let live = true;
    setDoc(null);
    setDocError(null);
    loadRevisionDoc(chosen).then(
      (loaded) => live && setDoc({ id: chosen, doc: loaded }),
      (error: unknown) => live && setDocError(error instanceof Error ? error.message : String(error)),
    );
    return () => {
      live = false;
    };
  }, [chosen]);

  const restore = async () => {
    if (!doc) return;
    const ok = await confirmDialog(
      "Obecny tekst sceny zostanie zastąpiony tą wersją. Obecny tekst trafi do historii, więc da się do niego wrócić.",
      { title: "Przywrócić wersję?", kind: "warning", okLabel: "Przywróć", cancelLabel: "Anuluj" },
    );
    if (!ok) return;
    setBusy(true);
    try {
      await restoreRevision(sceneId, doc.id);
      onClose();
    } catch (error) {
      reportError(error);
      setBusy(false);
    }
  };

  return (
    <Dialog
      title="Historia zmian sceny"
      onClose={onClose}
      className="history-dialog"
      foot={
        <>
          <button type="button" onClick={onClose}>
            Zamknij
          </button>
          <button type="button" className="primary" disabled={!doc || doc.id !== chosen || busy} onClick={() => void restore()}>
            Przywróć tę wersję
          </button>
        </>
      }
    >
      {revisions === null && <p className="dialog-empty">…</p>}
      {revisions !== null && revisions.length === 0 && <p className="dialog-text">{NO_REVISIONS}</p>}
      {revisions !== null && revisions.length > 0 && (
        <div className="history-columns">
          <ul className="history-list" role="listbox" aria-label="Wersje sceny">
            {revisions.map((r) => (
              <li key={r.id} role="option" aria-selected={r.id === chosen}>
                <button type="button" className={r.id === chosen ? "history-entry current" : "history-entry"} onClick={() => setChosen(r.id)}>
                  <span className="history-when">{new Date(r.createdAt).toLocaleString("pl-PL")}</span>
                  <span className="history-what">
                    {wordsLabel(r.words)} · {revisionLabel(r.reason)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <div className="history-preview">
            {docError && <p className="error-text">{docError}</p>}
            {!docError && !doc && <p className="dialog-empty">…</p>}
            {doc && doc.id === chosen && <DocView doc={doc.doc} />}
          </div>
        </div>
      )}
    </Dialog>
  );
}
