// Novel files handed to the app from outside (the command line, the file
// manager, a second launch). The host keeps them until the page takes them,
// so one that arrives while the page is still loading is not lost; later ones
// come with a nudge (window.__kalamoFilesOpened).
import { messageHandler, postJson } from "./transport";

export interface OpenedFile {
  path: string;
  /** A project of the projects folder (the path is the one the project list gives it). */
  inProjects: boolean;
}

declare global {
  interface Window {
    __kalamoFilesOpened?: () => void;
  }
}

/** The files handed over since the last call, oldest first; none outside the app. */
export async function takeOpenedFiles(): Promise<OpenedFile[]> {
  const handler = messageHandler("kalamoPlatform");
  if (!handler) return [];
  return (await postJson(handler, { op: "takeOpenedFiles" })) as OpenedFile[];
}

export function onFilesOpened(handler: (() => void) | null): void {
  window.__kalamoFilesOpened = handler ?? undefined;
}
