// One draft in full, with what the author can do with it: delete it, mark it
// kept, copy it, and put it into the scene's text.
import { useState } from "react";
import { reportError } from "../data/errors";
import { bumpReloadNonce } from "../data/scene_text";
import { confirmDialog } from "../host/dialogs";
import { Dialog } from "../widgets/dialog";
import { copyText } from "./clipboard";
import { addDraftAsVariant, deleteDraft, draftKindLabel, draftParagraphs, setDraftKept, type Draft } from "./drafts";
import { insertDraft } from "./insert_draft";

export interface DraftDialogProps {
  draft: Draft;
  onClose: () => void;
  /** Called after the draft was changed or deleted in the project. */
  onChanged: () => void;
}

export function DraftDialog({ draft, onClose, onChanged }: DraftDialogProps) {
  const [kept, setKept] = useState(draft.kept);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);

  const remove = async () => {
    const yes = await confirmDialog("Usunąć ten szkic?", { title: "Usunąć szkic?", kind: "warning", okLabel: "Usuń", cancelLabel: "Anuluj" });
    if (!yes) return;
    try {
      await deleteDraft(draft.id);
      onChanged();
      onClose();
    } catch (error) {
      reportError(error);
    }
  };

  const toggleKept = async () => {
    try {
      await setDraftKept(draft.id, !kept);
      setKept(!kept);
      onChanged();
    } catch (error) {
      reportError(error);
    }
  };

  const copy = async () => {
    try {
      await copyText(draft.text);
      setCopied(true);
    } catch (error) {
      reportError(error);
    }
  };

  const insert = async () => {
    setBusy(true);
    try {
      if (await insertDraft(draft.sceneId, draft.text)) onClose();
    } catch (error) {
      reportError(error);
    } finally {
      setBusy(false);
    }
  };

  const asVersion = async () => {
    setBusy(true);
    try {
      await addDraftAsVariant(draft);
      // The scene page reads its versions again, so the new tab shows.
      bumpReloadNonce();
      onClose();
    } catch (error) {
      reportError(error);
    } finally {
      setBusy(false);
    }
  };

  const paragraphs = draftParagraphs(draft.text);
  return (
    <Dialog
      title={`Szkic: ${draftKindLabel(draft.kind)}`}
      onClose={onClose}
      className="draft-dialog"
      foot={
        <>
          <button type="button" className="draft-delete" onClick={() => void remove()}>
            Usuń
          </button>
          <button type="button" aria-pressed={kept} onClick={() => void toggleKept()}>
            {kept ? "★ Zachowany" : "☆ Zachowaj"}
          </button>
          <span className="draft-dialog-gap" />
          <button type="button" className="draft-copy" onClick={() => void copy()}>
            {copied ? "Skopiowano ✓" : "Kopiuj"}
          </button>
          <button
            type="button"
            disabled={busy || paragraphs.length === 0}
            title="Szkic stanie się wersją alternatywną sceny (zakładka nad tekstem) — możesz go przerabiać obok swojego tekstu"
            onClick={() => void asVersion()}
          >
            Jako wersja sceny
          </button>
          <button type="button" className="primary" disabled={busy || paragraphs.length === 0} onClick={() => void insert()}>
            Wstaw do tekstu…
          </button>
        </>
      }
    >
      {draft.instruction !== "" && <p className="draft-request">{`Prośba: „${draft.instruction}”`}</p>}
      <div className="draft-text">
        {paragraphs.map((paragraph, i) => (
          <p key={i}>{paragraph}</p>
        ))}
      </div>
    </Dialog>
  );
}
