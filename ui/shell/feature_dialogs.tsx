// The dialogs the main window holds and the actions of the project list that
// other parts of the program provide. An entry without a component is not
// there yet: its menu entry, button or key is shown but does nothing.
import type { ComponentType } from "react";
import { AiSettingsDialog } from "../ai/settings_dialog";
import { AuthorNotesDialog } from "../ai/author_notes_dialog";
import { FindReplaceDialog } from "../editor/find_replace_dialog";
import { ExportDialog } from "../exchange/export_dialog";
import { TextImportDialog } from "../exchange/text_import_dialog";
import { chooseFileText } from "../exchange/choose_file";
import type { ManuskriptImport } from "../exchange/import_manuskript";
import { MANUSKRIPT_FILE_FILTER } from "../exchange/manuskript_report_dialog";
import { platform } from "../host/platform";
import { NOT_READY_HINT } from "../data/not_ready";
import { ProgressDialog } from "./progress_dialog";
import { SearchDialog } from "./search_dialog";
import { WelcomeBackPanel } from "./welcome_back";

export { NOT_READY_HINT };

export type FeatureId =
  | "search"
  | "statistics"
  | "findReplace"
  | "authorNotes"
  | "exportBook"
  | "importText"
  | "aiSettings";

export interface FeatureDialogProps {
  onClose: () => void;
}

export const FEATURE_DIALOGS: Partial<Record<FeatureId, ComponentType<FeatureDialogProps>>> = {
  aiSettings: AiSettingsDialog,
  statistics: ProgressDialog,
  exportBook: ExportDialog,
  importText: TextImportDialog,
  search: SearchDialog,
  findReplace: FindReplaceDialog,
  authorNotes: AuthorNotesDialog,
};

export function featureReady(id: FeatureId): boolean {
  return FEATURE_DIALOGS[id] !== undefined;
}

/** The recent-sessions panel ("Witaj z powrotem"), drawn while `recapOpen` is set. */
export const RecapPanel: ComponentType | null = WelcomeBackPanel;

/**
 * The whole-project import of the project list: asks for the file and makes a
 * project of it, answering the new project's path (null when cancelled).
 */
export const importWholeProject: (() => Promise<string | null>) | null = async () => {
  const text = await chooseFileText(".json,application/json");
  if (text === null) return null;
  // Loaded when first used, like the export it shares its code with.
  const { importProjectJson } = await import("../exchange/import_project_json");
  return importProjectJson(text);
};

/**
 * The Manuskript import of the project list: asks for the ".msk" file with the
 * host's chooser and makes a project of it, answering the new project's path
 * and the import's report (null when cancelled).
 */
export const importManuskriptProject: (() => Promise<ManuskriptImport | null>) | null = async () => {
  const path = await platform().openDialog({ filters: [MANUSKRIPT_FILE_FILTER], multiple: false });
  if (!path) return null;
  const { importManuskript } = await import("../exchange/import_manuskript");
  return importManuskript(path);
};

export { ManuskriptReportDialog } from "../exchange/manuskript_report_dialog";
