// The project menu under the novel's title.
import { useState } from "react";
import { getState, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { flushAll } from "../data/save_queue";
import { removeNovel } from "../data/session";
import { confirmDialog } from "../host/dialogs";
import { backupByHand } from "./backups";
import { leaveNovel } from "./close_flow";
import { featureReady, NOT_READY_HINT, RecapPanel, type FeatureId } from "./feature_dialogs";
import { MenuItem, MenuSeparator, PopupMenu } from "./popup_menu";
import { openTour } from "./tour";

export type FrameDialog = "rename" | "prefs" | "backups" | FeatureId;

export function removeQuestion(name: string): string {
  return `Powieść „${name}” zniknie z listy. Plik zostanie przeniesiony do folderu „usuniete” w danych aplikacji, więc w razie pomyłki da się ją odzyskać.`;
}

/** "Usuń powieść…": after the author confirms, pending saves are written and the file goes to "usuniete". */
export async function removeWithConfirmation(): Promise<void> {
  const project = getState().project;
  if (!project) return;
  const yes = await confirmDialog(removeQuestion(project.name), { title: "Usunąć powieść?", kind: "warning" });
  if (!yes) return;
  try {
    await flushAll();
    await removeNovel();
  } catch (error) {
    reportError(error);
  }
}

export function ProjectMenu({ onClose, openDialog }: { onClose: () => void; openDialog: (d: FrameDialog) => void }) {
  const [backupDone, setBackupDone] = useState(false);
  const [backingUp, setBackingUp] = useState(false);

  const choose = (action: () => void) => () => {
    onClose();
    action();
  };
  const feature = (id: FeatureId, label: string) => (
    <MenuItem disabled={!featureReady(id)} title={featureReady(id) ? undefined : NOT_READY_HINT} onSelect={choose(() => openDialog(id))}>
      {label}
    </MenuItem>
  );

  const backupNow = async () => {
    setBackingUp(true);
    setBackupDone(false);
    try {
      await backupByHand();
      setBackupDone(true);
    } catch (error) {
      reportError(error);
    } finally {
      setBackingUp(false);
    }
  };

  return (
    <PopupMenu onClose={onClose} className="project-menu">
      <MenuItem onSelect={choose(() => openDialog("rename"))}>Zmień tytuł powieści…</MenuItem>
      {feature("exportBook", "Eksportuj…")}
      {feature("importText", "Importuj tekst (DOCX, MD, TXT)…")}
      {feature("aiSettings", "Ustawienia AI…")}
      <MenuItem onSelect={choose(() => openDialog("prefs"))}>Wygląd i pisanie…</MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={choose(() => setState({ helpOpen: true }))}>Pomoc i skróty (F1)</MenuItem>
      <MenuItem onSelect={choose(openTour)}>Samouczek — wycieczka po programie</MenuItem>
      <MenuItem
        disabled={!RecapPanel}
        title={RecapPanel ? undefined : NOT_READY_HINT}
        onSelect={choose(() => setState({ recapOpen: true }))}
      >
        Ostatnie sesje — co zrobione, co dalej
      </MenuItem>
      <MenuSeparator />
      <MenuItem disabled={backingUp} onSelect={() => void backupNow()}>
        Zrób kopię zapasową teraz
      </MenuItem>
      <MenuItem onSelect={choose(() => openDialog("backups"))}>Kopie zapasowe i przywracanie…</MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={choose(() => void leaveNovel())}>Zamknij powieść (lista projektów)</MenuItem>
      <MenuItem danger onSelect={choose(() => void removeWithConfirmation())}>
        Usuń powieść…
      </MenuItem>
      {backupDone && (
        <p className="menu-note" role="status">
          Kopia zapasowa zrobiona.
        </p>
      )}
    </PopupMenu>
  );
}
