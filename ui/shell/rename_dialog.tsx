// "Tytuł powieści": renames the open novel.
import { useState } from "react";
import { getState } from "../data/app_state";
import { reportError } from "../data/errors";
import { renameNovel } from "../data/session";
import { Dialog } from "../widgets/dialog";

export function RenameDialog({ onClose }: { onClose: () => void }) {
  const [title, setTitle] = useState(() => getState().project?.name ?? "");
  const [saving, setSaving] = useState(false);
  const trimmed = title.trim();
  const save = async () => {
    if (!trimmed || saving) return;
    setSaving(true);
    try {
      await renameNovel(trimmed);
      onClose();
    } catch (error) {
      reportError(error);
      setSaving(false);
    }
  };
  return (
    <Dialog
      title="Tytuł powieści"
      narrow
      onClose={onClose}
      foot={
        <>
          <button type="button" onClick={onClose}>
            Anuluj
          </button>
          <button type="submit" form="rename-form" className="primary" disabled={!trimmed || saving}>
            Zapisz
          </button>
        </>
      }
    >
      <form
        id="rename-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <input
          className="wide-input"
          type="text"
          value={title}
          aria-label="Tytuł powieści"
          autoFocus
          onChange={(e) => setTitle(e.target.value)}
        />
      </form>
    </Dialog>
  );
}
