// @vitest-environment jsdom
import { File as NodeFile } from "node:buffer";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState } from "../data/app_state";
import { createNovel } from "../data/session";
import { childrenOf } from "../data/tree_rules";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { CHOOSER_INPUT_CLASS } from "./choose_file";
import { TextImportDialog } from "./text_import_dialog";

useTestHost();

cleanupAfterEach();

const importButton = () => screen.getByRole("button", { name: /^Import/ }) as HTMLButtonElement;
const preview = () => document.querySelector(".text-import-preview")?.textContent ?? null;
const failure = () => screen.queryByRole("alert")?.textContent ?? null;

/** Chooses a file of this name and content through the dialog's chooser, and waits until it is read. */
async function choose(name: string, content: string | Uint8Array): Promise<void> {
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik…" }));
  const input = document.querySelector<HTMLInputElement>("." + CHOOSER_INPUT_CLASS)!;
  expect(input.accept.split(",")).toEqual(expect.arrayContaining([".docx", ".md", ".markdown", ".txt", "text/markdown"]));
  // Node's File: the test page's own cannot hand out its bytes.
  const file = new NodeFile([content], name);
  Object.defineProperty(input, "files", { value: [file] });
  await act(async () => {
    fireEvent.change(input);
  });
  await waitFor(() => expect(document.querySelector(".text-import-name")?.textContent).toBe(name));
  await waitFor(() => expect(preview() ?? failure()).not.toBeNull());
}

async function topTitles(): Promise<string[]> {
  return (await host.query("SELECT title FROM node WHERE parent_id IS NULL AND deleted_at IS NULL ORDER BY sort_key")).map((r) => String(r.title));
}

describe("the text import dialog", () => {
  it("previews the chapters with their scene counts and appends them on Importuj", async () => {
    await createNovel("Powieść");
    const onClose = vi.fn();
    render(<TextImportDialog onClose={onClose} />);
    expect(importButton().disabled).toBe(true);

    await choose("Szkic.TXT", "Rozdział 1\n\nPierwsza scena, trzy słowa.\n\n* * *\n\nDruga.\n\nRozdział 2\n\nTrzecia scena.\n");
    expect(preview()).toBe("Znaleziono: 2 rozdz., 3 scen, 7 słów.Rozdział 1 — 2 scenRozdział 2 — 1 scen");
    expect(failure()).toBeNull();

    fireEvent.click(importButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await topTitles()).toEqual(["", "Rozdział 1", "Rozdział 2"]);
    expect(childrenOf(getState().nodes, null).map((n) => n.title)).toEqual(["", "Rozdział 1", "Rozdział 2"]);
  });

  it("lists forty chapters, counts the rest, and names untitled ones", async () => {
    await createNovel("Długa");
    render(<TextImportDialog onClose={() => undefined} />);
    const chapters = Array.from({ length: 45 }, (_, i) => `## Część ${i + 1}\n\nTekst.`);
    await choose("dluga.md", "Wstęp bez nagłówka.\n\n" + chapters.join("\n\n"));
    const items = [...document.querySelectorAll(".text-import-chapters li")].map((li) => li.textContent);
    expect(items).toHaveLength(40);
    expect(items[0]).toBe("(rozdział bez tytułu) — 1 scen");
    expect(items[39]).toBe("Część 39 — 1 scen");
    expect(screen.getByText("… i 6 więcej")).toBeTruthy();
  });

  it.each([
    ["an empty text file", "pusty.txt", "\n\n  \n", "Nie znalazłem w pliku tekstu."],
    ["a text named .docx", "list.docx", "To jest zwykły tekst, nie dokument.", "To nie jest plik DOCX albo plik jest uszkodzony"],
  ])("shows %s's error under the button, clears the preview and keeps Importuj disabled", async (_name, fileName, content, message) => {
    await createNovel("Błędy");
    render(<TextImportDialog onClose={() => undefined} />);
    await choose("dobry.txt", "Jakiś tekst.");
    expect(preview()).not.toBeNull();
    expect(importButton().disabled).toBe(false);

    await choose(fileName, content);
    expect(preview()).toBeNull();
    expect(failure()?.startsWith(message)).toBe(true);
    expect(importButton().disabled).toBe(true);
    expect(await topTitles()).toEqual([""]);
  });

  it("sends a failed write to the error display, changes nothing and lets the author try again", async () => {
    await createNovel("Awaria");
    const onClose = vi.fn();
    render(<TextImportDialog onClose={onClose} />);
    await choose("tekst.txt", "Jedno zdanie.");
    await host.exec([{ sql: "CREATE TEMP TRIGGER refuse AFTER INSERT ON scene_text BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END" }]);
    fireEvent.click(importButton());
    await waitFor(() => expect(getState().saveError).toMatch("dysk pełny"));
    await waitFor(() => expect(importButton().disabled).toBe(false));
    expect(importButton().textContent).toBe("Importuj");
    expect(onClose).not.toHaveBeenCalled();
    expect(await topTitles()).toEqual([""]);

    await host.exec([{ sql: "DROP TRIGGER temp.refuse" }]);
    fireEvent.click(importButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await topTitles()).toEqual(["", "tekst"]);
  });
});
