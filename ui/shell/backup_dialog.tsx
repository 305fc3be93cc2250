// "Kopie zapasowe": the copies of the open novel, and restoring one.
import { useEffect, useState } from "react";
import { getState } from "../data/app_state";
import { reportError } from "../data/errors";
import { host, type BackupRecord } from "../host/api";
import { confirmDialog } from "../host/dialogs";
import { backupTime, reasonLabel, restoreBackup, sizeLabel } from "./backups";
import { Dialog } from "../widgets/dialog";

export const BACKUP_INTRO =
  "Kopie powstają same: przy otwarciu i zamknięciu powieści oraz co 30 minut pracy. Trzymane jest 20 ostatnich i dodatkowo po jednej z każdego z 30 ostatnich dni. Osobne pliki awaryjne powstają co 20 minut otwartego projektu, w folderze „awaryjne”. Każdy ma własną nazwę i nie jest automatycznie usuwany.";

export function restoreQuestion(time: string): string {
  return `Cały projekt wróci do stanu z ${time}. Obecny stan zostanie najpierw zapisany jako osobna kopia, więc tę operację da się cofnąć.`;
}

export function BackupDialog({ onClose }: { onClose: () => void }) {
  const [copies, setCopies] = useState<BackupRecord[] | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const project = getState().project;
    host.dataFolder().then(setFolder, () => undefined);
    if (project) host.listBackups(project.path).then(setCopies, reportError);
  }, []);

  const restore = async (copy: BackupRecord) => {
    const yes = await confirmDialog(restoreQuestion(backupTime(copy.created)), { title: "Przywrócić kopię?", kind: "warning" });
    if (!yes) return;
    setBusy(true);
    try {
      await restoreBackup(copy.path);
      onClose();
    } catch (error) {
      reportError(error);
      setBusy(false);
    }
  };

  return (
    <Dialog title="Kopie zapasowe" onClose={onClose} className="backup-dialog">
      <p className="dialog-text">{BACKUP_INTRO}</p>
      {folder && (
        <p className="dialog-hint data-folder">
          Folder z danymi: <span className="path">{folder}</span>
        </p>
      )}
      {copies && copies.length === 0 && <p className="dialog-empty">Brak kopii.</p>}
      {copies && copies.length > 0 && (
        <ul className="backup-list">
          {copies.map((copy) => (
            <li key={copy.path} className="backup-row">
              <div className="backup-info">
                <div className="backup-time">{backupTime(copy.created)}</div>
                <div className="backup-meta">
                  {reasonLabel(copy.reason)} · {sizeLabel(copy.size)}
                </div>
              </div>
              <button type="button" disabled={busy} onClick={() => void restore(copy)}>
                Przywróć
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
