// Importing a whole-project JSON file from the project list: the button opens
// the web view's file chooser, which WebDriver fills through the file input.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { clickText, has } from "./page.mjs";

export const IMPORT_BUTTON = "Importuj projekt z pliku JSON…";

/** Clicks the list's import button and gives the chooser the file at path. */
export async function chooseJsonFile(s, path) {
  await clickText(s, "button", IMPORT_BUTTON);
  const input = await s.waitFor("the file chooser's input", async () =>
    (await has(s, "input.file-chooser-input")) ? s.find("input.file-chooser-input") : null,
  );
  await s.cmd("POST", `/element/${input}/value`, { text: path });
}

/** Imports the file and waits for the imported novel's main window. */
export async function importJsonFile(s, path, title) {
  await chooseJsonFile(s, path);
  await s.waitFor(`the main window of “${title}”`, async () => (await s.title()) === `${title} — Kalamo`, 60000);
}

/** Every entry of the projects folder, hidden ones and side files included. */
export function projectFolder(dataDir) {
  try {
    return readdirSync(join(dataDir, "projekty")).sort();
  } catch {
    return [];
  }
}
