// Taking a project file from outside the projects folder in as a new novel:
// the host copies it under a new name and the copy is opened, never the file
// itself. Shared by the start screen's "Otwórz kopię / plik awaryjny…" and by
// files handed to the app from outside.
import { newId } from "../data/ids";
import { openNovel } from "../data/session";
import { host } from "../host/api";
import { platform } from "../host/platform";

export const IMPORT_COPY_TITLE = "Otworzyć kopię powieści?";
export const IMPORT_COPY_YES = "Otwórz kopię";
export const IMPORT_COPY_NO = "Anuluj";

export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function importCopyQuestion(path: string): string {
  return (
    `Plik „${fileName(path)}” nie leży w folderze projektów Kalamo, więc nie zostanie otwarty w miejscu. ` +
    `Kalamo może zrobić jego kopię i otworzyć ją jako nową powieść — tak jak „Otwórz kopię / plik awaryjny” na ekranie startowym. ` +
    `Sam plik pozostanie nietknięty.\n\n${path}`
  );
}

/** Asks whether to bring in a copy of `path`; true when the author agrees. */
export async function askToImportCopy(path: string): Promise<boolean> {
  const answer = await platform().message(importCopyQuestion(path), {
    title: IMPORT_COPY_TITLE,
    kind: "info",
    buttons: { yes: IMPORT_COPY_YES, no: IMPORT_COPY_NO },
  });
  return answer === IMPORT_COPY_YES;
}

/** Brings in a copy of the project file at `sourcePath` and opens the copy. */
export async function importCopyAndOpen(sourcePath: string): Promise<void> {
  const projectPath = await host.importProjectFile(sourcePath, newId());
  await openNovel(projectPath);
}
