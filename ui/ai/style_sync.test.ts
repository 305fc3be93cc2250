import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { aiSettings, reloadAiSettings, updateAiSettings } from "../data/ai_settings";
import { getState } from "../data/app_state";
import { discardPendingSaves, flushAll, flushSave, isSavePending } from "../data/save_queue";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { addStyleExample, addStyleProfile, libraryText, NOT_A_LIBRARY, STYLE_LIBRARY_FILE_NAME, type StyleLibrary } from "./style_library";
import { libraryUnsaved, startStyleSync, STYLE_SAVE_KEY, styleSyncStore, type StyleFileAccess, type StyleSync } from "./style_sync";

const current = useTestHost();

let sync: StyleSync | null = null;
afterEach(() => {
  sync?.stop();
  sync = null;
  discardPendingSaves();
  styleSyncStore.setState({ failure: null });
});

const filePath = () => join(current().dataDir, STYLE_LIBRARY_FILE_NAME);
const fileText = () => (existsSync(filePath()) ? readFileSync(filePath(), "utf8") : null);
const realFile: StyleFileAccess = { read: () => host.readStyleLibrary(), write: (content) => host.writeStyleLibrary(content) };

/** Starts the synchronisation as the window does and waits for its start-up part. */
async function start(file: StyleFileAccess = realFile): Promise<boolean> {
  sync = startStyleSync(file, 50);
  return sync.ready;
}

/** What a kill does to this run: pending writes are lost, the local store stays; the next run reads it anew. */
function killAndRestart(): void {
  sync?.stop();
  sync = null;
  discardPendingSaves();
  reloadAiSettings();
}

const otherLibrary: StyleLibrary = {
  styleProfiles: [{ id: "f1", name: "Z pliku", text: "Długie frazy." }],
  styleExamples: [{ id: "e1", kind: "nie", text: "Banał.", at: 3 }],
  activeStyle: "f1",
};

describe("start-up synchronisation", () => {
  it("takes the library from a non-empty file and nothing else, without writing it back", async () => {
    addStyleProfile("Lokalny", "Krótko.");
    updateAiSettings({ monthlyLimit: 7 });
    const text = libraryText(otherLibrary);
    writeFileSync(filePath(), text);
    // A previous successful write cleared the flag.
    current().local.setItem("kalamo.styleLibraryUnsaved", "");

    expect(await start()).toBe(true);
    expect(aiSettings()).toMatchObject({ ...otherLibrary, monthlyLimit: 7 });
    expect(libraryUnsaved()).toBe(false);
    expect(isSavePending(STYLE_SAVE_KEY)).toBe(false);
    expect(fileText()).toBe(text);
  });

  it.each([
    ["missing", null],
    ["empty", ""],
    ["only white space", " \n"],
  ])("writes the local library to a file that is %s", async (_, content) => {
    addStyleExample("tak", "Deszcz.");
    current().local.setItem("kalamo.styleLibraryUnsaved", "");
    if (content !== null) writeFileSync(filePath(), content);
    const local = libraryText();

    expect(await start()).toBe(true);
    expect(fileText()).toBe(local);
    expect(aiSettings().styleExamples.map((e) => e.text)).toEqual(["Deszcz."]);
  });

  it("mirrors each change after the delay and clears the unsaved flag only once the file has it", async () => {
    expect(await start()).toBe(true);
    const before = fileText();
    const id = addStyleProfile("Nowy opis stylu", "");
    expect(libraryUnsaved()).toBe(true);
    expect(isSavePending(STYLE_SAVE_KEY)).toBe(true);
    expect(fileText()).toBe(before);

    await flushSave(STYLE_SAVE_KEY);
    expect(JSON.parse(fileText()!)).toMatchObject({ activeStyle: id, styleProfiles: [{ id, name: "Nowy opis stylu", text: "" }] });
    expect(libraryUnsaved()).toBe(false);
  });

  it("keeps an edit killed inside the delay: the next start writes it over the file's older library", async () => {
    writeFileSync(filePath(), libraryText(otherLibrary));
    expect(await start()).toBe(true);
    addStyleExample("tak", "Zdanie, które ma przetrwać.");
    killAndRestart();
    expect(JSON.parse(fileText()!).styleExamples).toHaveLength(1);

    expect(await start()).toBe(true);
    expect(aiSettings().styleExamples.map((e) => e.text)).toEqual(["Banał.", "Zdanie, które ma przetrwać."]);
    expect(JSON.parse(fileText()!).styleExamples.map((e: { text: string }) => e.text)).toEqual(["Banał.", "Zdanie, które ma przetrwać."]);
    expect(libraryUnsaved()).toBe(false);
  });

  it("on an invalid file reports it, keeps the local library, mirrors nothing, and writes the edits at the next start", async () => {
    const id = addStyleProfile("Lokalny", "Krótko.");
    current().local.setItem("kalamo.styleLibraryUnsaved", "");
    writeFileSync(filePath(), JSON.stringify({ format: "inny", styleProfiles: [], styleExamples: [] }));

    expect(await start()).toBe(false);
    expect(getState().saveError).toBe(NOT_A_LIBRARY);
    expect(styleSyncStore.getState().failure).toBe(NOT_A_LIBRARY);
    expect(aiSettings().activeStyle).toBe(id);

    addStyleExample("nie", "Ozdobniki.");
    expect(isSavePending(STYLE_SAVE_KEY)).toBe(false);
    expect(libraryUnsaved()).toBe(true);

    killAndRestart();
    expect(await start()).toBe(true);
    expect(styleSyncStore.getState().failure).toBeNull();
    expect(fileText()).toBe(libraryText());
    expect(JSON.parse(fileText()!).styleExamples[0].text).toBe("Ozdobniki.");
  });

  it("a failing write keeps the flag and does not fail the queue that closing waits for", async () => {
    let writes = 0;
    const failing: StyleFileAccess = {
      read: () => Promise.resolve(libraryText(otherLibrary)),
      write: () => {
        writes++;
        return Promise.reject(new Error("Brak miejsca na dysku"));
      },
    };
    current().local.setItem("kalamo.styleLibraryUnsaved", "");
    expect(await start(failing)).toBe(true);
    addStyleExample("tak", "Cisza.");
    await expect(flushAll()).resolves.toBeUndefined();
    expect(writes).toBe(1);
    expect(getState().saveError).toBe("Brak miejsca na dysku");
    expect(libraryUnsaved()).toBe(true);
    expect(isSavePending()).toBe(false);
  });

  it("takes nothing from the file when the library changed while it was read, and mirrors the change", async () => {
    current().local.setItem("kalamo.styleLibraryUnsaved", "");
    let release: (text: string) => void = () => undefined;
    const written: string[] = [];
    const slow: StyleFileAccess = {
      read: () => new Promise((resolve) => (release = resolve)),
      write: (content) => {
        written.push(content);
        return Promise.resolve();
      },
    };
    sync = startStyleSync(slow, 50);
    addStyleExample("tak", "W trakcie.");
    release(libraryText(otherLibrary));
    expect(await sync.ready).toBe(true);
    expect(aiSettings().styleProfiles).toEqual([]);
    await flushSave(STYLE_SAVE_KEY);
    expect(written).toEqual([libraryText()]);
    expect(libraryUnsaved()).toBe(false);
  });
});
