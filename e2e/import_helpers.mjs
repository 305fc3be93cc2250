// Importing a whole-project JSON file from the project list: the button opens
// the web view's file chooser, which WebDriver fills through the file input.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, deflateRawSync } from "node:zlib";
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

// ---- "Import tekstu" in the main window --------------------------------------

/** The open text import dialog, as an expression for run(). */
export const TEXT_IMPORT_DIALOG = `document.querySelector(".text-import-dialog")`;

/** Opens "Import tekstu" from the project menu. */
export async function openTextImport(s) {
  await s.waitFor("the main window to settle", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 60000);
  await s.run(`document.querySelector(".project-name-button").click(); return true;`);
  await s.waitFor("“Importuj tekst (DOCX, MD, TXT)…” in the menu", () =>
    s.run(`const el = [...document.querySelectorAll(".project-menu .menu-item")].find((e) => e.textContent.trim() === "Importuj tekst (DOCX, MD, TXT)…");
           if (!el || el.disabled) return false; el.click(); return true;`),
  );
  await s.waitFor("the text import dialog", () => s.run(`return ${TEXT_IMPORT_DIALOG} !== null;`));
}

/** What the dialog shows: the chosen name, the progress line, the error, the preview lines and the state of "Importuj". */
export async function textImportState(s) {
  return s.run(`const d = ${TEXT_IMPORT_DIALOG};
    if (!d) return null;
    const text = (css) => d.querySelector(css)?.textContent ?? null;
    const button = [...d.querySelectorAll(".dialog-foot button")].find((b) => b.textContent.startsWith("Import"));
    return {
      name: text(".text-import-name"),
      progress: text(".text-import-progress"),
      error: text(".text-import-failure"),
      summary: text(".text-import-summary"),
      chapters: [...d.querySelectorAll(".text-import-chapters li")].map((li) => li.textContent),
      more: text(".text-import-more"),
      importEnabled: button ? !button.disabled : false,
      importText: button?.textContent ?? null,
    };`);
}

/**
 * Clicks "Wybierz plik…", gives the chooser the file at path, and waits until
 * the dialog shows its preview or its error; answers the dialog's state.
 */
export async function chooseTextFile(s, path, timeout = 60000) {
  await s.run(`[...${TEXT_IMPORT_DIALOG}.querySelectorAll("button")].find((b) => b.textContent === "Wybierz plik…").click(); return true;`);
  const input = await s.waitFor("the file chooser's input", async () =>
    (await has(s, "input.file-chooser-input")) ? s.find("input.file-chooser-input") : null,
  );
  const accept = await s.run(`return document.querySelector("input.file-chooser-input").accept;`);
  await s.cmd("POST", `/element/${input}/value`, { text: path });
  const name = path.split("/").pop();
  return s.waitFor(`the preview or error of ${name}`, async () => {
    const state = await textImportState(s);
    return state && state.name === name && (state.summary !== null || state.error !== null) ? { ...state, accept } : null;
  }, timeout);
}

/** Clicks "Importuj" and waits until the dialog has closed. */
export async function runTextImport(s, timeout = 60000) {
  await s.run(`[...${TEXT_IMPORT_DIALOG}.querySelectorAll(".dialog-foot button")].find((b) => b.textContent === "Importuj").click(); return true;`);
  await s.waitFor("the import to finish", () => s.run(`return ${TEXT_IMPORT_DIALOG} === null;`), timeout);
}

/**
 * Converts source files (flat ODT, HTML) into DOCX with headless LibreOffice,
 * in one start with a profile of its own; answers the DOCX paths in order.
 */
export function officeDocx(sources, out) {
  const profile = mkdtempSync(join(tmpdir(), "kalamo-office-"));
  try {
    execFileSync("soffice", ["--headless", `-env:UserInstallation=file://${profile}`, "--convert-to", "docx:MS Word 2007 XML", "--outdir", out, ...sources], {
      stdio: ["ignore", "pipe", "pipe"],
      timeout: 180000,
    });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  return sources.map((f) => join(out, f.split("/").pop().replace(/\.[^.]+$/, "") + ".docx"));
}

/**
 * A zip archive of the given parts, each [name, bytes, deflated?], written
 * here rather than by a zip tool so a part can be anything a test needs.
 */
export function zipArchive(parts) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, data, deflated = true] of parts) {
    const body = deflated ? deflateRawSync(data) : data;
    const fileName = Buffer.from(name, "utf8");
    const crc = crc32(data);
    // The local header and the directory entry share these fields, the
    // entry two bytes further on (after its "made by" version).
    const shared = (header, at) => {
      header.writeUInt16LE(20, at);
      header.writeUInt16LE(0x0800, at + 2);
      header.writeUInt16LE(deflated ? 8 : 0, at + 4);
      header.writeUInt32LE(crc, at + 10);
      header.writeUInt32LE(body.length, at + 14);
      header.writeUInt32LE(data.length, at + 18);
      header.writeUInt16LE(fileName.length, at + 22);
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    shared(local, 4);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    shared(central, 6);
    central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, body);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + body.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(parts.length, 8);
  end.writeUInt16LE(parts.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}
