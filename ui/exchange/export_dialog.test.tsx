// @vitest-environment jsdom
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { getState, setState } from "../data/app_state";
import { scheduleSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { countText } from "../doc/text_measures";
import { doc, p, t } from "../doc/test_docs";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { ExportDialog } from "./export_dialog";
import { proposedFileName } from "./export_file_name";

const testHost = useTestHost();
let platform: FakePlatform;

beforeEach(() => {
  platform = useFakePlatform();
});
cleanupAfterEach();

describe("the proposed file name", () => {
  it.each([
    ["Noc: część 1/2", null, "docx", "Noc_ część 1_2.docx"],
    ["", null, "txt", "powiesc.txt"],
    ["", "Rozdział 2", "md", "powiesc - Rozdział 2.md"],
    ['a\\b*c?d"e<f>g|h', "x/y", "epub", "a_b_c_d_e_f_g_h - x_y.epub"],
    ["..ukryta", null, "md", "ukryta.md"],
    ["...", null, "txt", "powiesc.txt"],
    ["ż".repeat(300), null, "docx", "ż".repeat(125) + ".docx"],
    ["a" + "😀".repeat(100), null, "docx", "a" + "😀".repeat(62) + ".docx"],
  ])("%s with %s as %s: %s", (name, part, extension, expected) => {
    const proposed = proposedFileName(name, part, extension);
    expect(proposed).toBe(expected);
    expect(new TextEncoder().encode(proposed).length).toBeLessThanOrEqual(255);
  });
});

describe("the export dialog", () => {
  async function novel(name: string, text: string | null): Promise<string> {
    await createNovel(name);
    const sceneId = getState().selectedId!;
    if (text !== null) await saveSceneText(sceneId, doc(p(t(text))), text, countText(text));
    return sceneId;
  }
  const exportButton = () => screen.getByRole("button", { name: /^Eksportuj/ }) as HTMLButtonElement;
  const radio = (name: string | RegExp) => screen.getByRole("radio", { name }) as HTMLInputElement;
  const ready = () => waitFor(() => expect(exportButton().disabled).toBe(false));

  it("lists the formats with their hints and proposes the name in the save dialog; cancelling writes nothing", async () => {
    await novel("Noc: część 1/2", "Tekst.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    expect(screen.getAllByRole("radio").slice(0, 5).map((r) => [r.parentElement!.textContent, (r as HTMLInputElement).disabled])).toEqual([
      ["Word (DOCX)", false],
      ["Markdown", false],
      ["Zwykły tekst (TXT)", false],
      ["EPUB", false],
      ["Cały projekt (JSON)", false],
    ]);
    expect(radio("Cały projekt (JSON)").parentElement!.title).toBe("Wszystkie dane projektu w otwartym formacie — archiwum niezależne od Kalamo.");
    expect(radio("EPUB").parentElement!.title).toBe("Książka elektroniczna dla czytników i aplikacji do czytania.");
    expect(screen.getByText("Do wydruku, wysłania do wydawnictwa, dalszej pracy w Wordzie.")).toBeTruthy();
    expect(screen.queryByLabelText("Autor")).toBeNull();

    await act(async () => fireEvent.click(exportButton()));
    expect(platform.saveDialogs).toEqual([{ defaultPath: "Noc_ część 1_2.docx", filters: [{ name: "Word (DOCX)", extensions: ["docx"] }] }]);
    expect(document.body.textContent).not.toContain("Zapisano");
    expect(readdirSync(testHost().dataDir).filter((n) => /\.(docx|md|txt|epub)$/.test(n))).toEqual([]);
  });

  it("exports only the selected scene, with the words still waiting to be saved, and shows the path", async () => {
    const sceneId = await novel("Noc", "Pierwsze zdanie.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    const only = radio(/^Tylko zaznaczone/);
    expect(only.parentElement!.textContent).toBe("Tylko zaznaczone: Scena bez tytułu");
    fireEvent.click(only);
    fireEvent.click(radio("Zwykły tekst (TXT)"));
    const text = "Pierwsze zdanie. Ostatnie słowa";
    scheduleSave(`scene:${sceneId}`, () => saveSceneText(sceneId, doc(p(t(text))), text, countText(text)), 60_000);
    const path = join(testHost().dataDir, "scena.txt");
    platform.saveAnswers.push(path);
    await act(async () => fireEvent.click(exportButton()));
    await waitFor(() => expect(screen.getByText(path)).toBeTruthy());
    expect(screen.getByText(path).parentElement!.textContent).toBe(`Zapisano: ${path}`);
    expect(platform.saveDialogs[0]!.defaultPath).toBe("Noc - Scena bez tytułu.txt");
    expect(readFileSync(path, "utf8")).toBe("Pierwsze zdanie. Ostatnie słowa\n");
  });

  it("offers the selected part disabled when nothing is selected", async () => {
    await novel("Noc", null);
    act(() => setState({ selectedId: null }));
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    expect(radio(/^Tylko zaznaczone/).disabled).toBe(true);
    expect(radio(/^Tylko zaznaczone/).parentElement!.textContent).toBe("Tylko zaznaczone");
  });

  it("says in Polish why the file could not be written, and shows no success", async () => {
    await novel("Noc", "Tekst.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    fireEvent.click(radio("Markdown"));
    const path = join(testHost().dataDir, "nie-ma", "a.md");
    platform.saveAnswers.push(path);
    await act(async () => fireEvent.click(exportButton()));
    const failure = "Nie udało się zapisać pliku „a.md”: folder docelowy nie istnieje. Plik docelowy nie został zmieniony.";
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(failure));
    // A failed export is not a failed save: the top bar keeps saying the text is saved.
    expect(getState().saveStatus).toBe("saved");
    expect(document.body.textContent).not.toContain("Zapisano");
    expect(existsSync(path)).toBe(false);
  });

  it("exports the whole project as JSON under the project's name, with the words still waiting to be saved", async () => {
    const sceneId = await novel("Noc", "Tekst.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    fireEvent.click(radio("Cały projekt (JSON)"));
    expect(screen.queryByText("Zakres")).toBeNull();
    expect(screen.queryByText("Sceny")).toBeNull();
    const text = "Tekst. Jeszcze niezapisany";
    scheduleSave(`scene:${sceneId}`, () => saveSceneText(sceneId, doc(p(t(text))), text, countText(text)), 60_000);
    const path = join(testHost().dataDir, "Noc.json");
    platform.saveAnswers.push(path);
    await act(async () => fireEvent.click(exportButton()));
    await waitFor(() => expect(document.body.textContent).toContain(`Zapisano: ${path}`));
    expect(platform.saveDialogs[0]).toEqual({ defaultPath: "Noc.json", filters: [{ name: "Cały projekt (JSON)", extensions: ["json"] }] });
    const file = JSON.parse(readFileSync(path, "utf8"));
    expect(file.format).toBe("kalamo-projekt");
    expect(file.scene_text.map((r: { plain: string }) => r.plain)).toEqual([text]);
  });

  it("says in Polish why the project file could not be written, leaving no part of it", async () => {
    await novel("Noc", "Tekst.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    fireEvent.click(radio("Cały projekt (JSON)"));
    const path = join(testHost().dataDir, "nie-ma", "Noc.json");
    platform.saveAnswers.push(path);
    await act(async () => fireEvent.click(exportButton()));
    const failure = "Nie udało się zapisać pliku „Noc.json”: folder docelowy nie istnieje. Plik docelowy nie został zmieniony.";
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(failure));
    expect(document.body.textContent).not.toContain("Zapisano");
  });

  it("keeps the author of an e-book with the project", async () => {
    await novel("Noc", "Tekst.");
    render(<ExportDialog onClose={() => undefined} />);
    await ready();
    fireEvent.click(radio("EPUB"));
    fireEvent.change(screen.getByLabelText("Autor"), { target: { value: "  Anna Nowak " } });
    const path = join(testHost().dataDir, "noc.epub");
    platform.saveAnswers.push(path);
    await act(async () => fireEvent.click(exportButton()));
    await waitFor(() => expect(document.body.textContent).toContain(`Zapisano: ${path}`));
    expect(platform.saveDialogs[0]).toEqual({ defaultPath: "Noc.epub", filters: [{ name: "EPUB", extensions: ["epub"] }] });
    cleanup();
    render(<ExportDialog onClose={() => undefined} />);
    fireEvent.click(radio("EPUB"));
    await waitFor(() => expect((screen.getByLabelText("Autor") as HTMLInputElement).value).toBe("Anna Nowak"));
  });
});
