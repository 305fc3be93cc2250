// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { File as NodeFile } from "node:buffer";
import { copyFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { getState, resetAppState } from "../data/app_state";
import { closeNovel, createNovel } from "../data/session";
import { host } from "../host/api";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { startStyleSync, styleSyncStore } from "../ai/style_sync";
import { ProjectList } from "./project_list";

const testHost = useTestHost();

cleanupAfterEach();

const titleInput = () => screen.getByPlaceholderText("Tytuł nowej powieści") as HTMLInputElement;
const createButton = () => screen.getByRole("button", { name: "Utwórz" }) as HTMLButtonElement;

describe("the project list", () => {
  it("with no projects says so, and the title field has the focus", async () => {
    render(<ProjectList />);
    expect(await screen.findByText("Nie masz jeszcze żadnej powieści.")).toBeTruthy();
    expect(document.activeElement).toBe(titleInput());
    expect(screen.getByText("Kalamo").tagName).toBe("H1");
    expect(screen.getByText("Wybierz powieść albo zacznij nową.")).toBeTruthy();
  });

  it("lists novels newest first with Polish short dates, and a click opens one", async () => {
    await createNovel("Starsza");
    await closeNovel();
    await createNovel("Nowsza");
    await closeNovel();
    resetAppState();
    render(<ProjectList />);
    const buttons = await screen.findAllByRole("button", { name: /Starsza|Nowsza/ });
    expect(buttons.map((b) => b.querySelector(".project-name")!.textContent)).toEqual(["Nowsza", "Starsza"]);
    expect(buttons[0]!.querySelector(".project-date")!.textContent).toMatch(/^\d{2}\.\d{2}\.\d{4}$/);
    await act(async () => fireEvent.click(buttons[1]!));
    await waitFor(() => expect(getState().project?.name).toBe("Starsza"));
  });

  it("creates a novel from a title: disabled while blank, Enter submits the trimmed title", async () => {
    render(<ProjectList />);
    await screen.findByText("Nie masz jeszcze żadnej powieści.");
    expect(createButton().disabled).toBe(true);
    fireEvent.change(titleInput(), { target: { value: "   " } });
    expect(createButton().disabled).toBe(true);
    fireEvent.change(titleInput(), { target: { value: "  Dom nad rzeką " } });
    expect(createButton().disabled).toBe(false);
    fireEvent.submit(titleInput().form!);
    // Busy: every button waits while the novel is made.
    expect(createButton().disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(getState().project?.name).toBe("Dom nad rzeką"));
    const scene = getState().nodes[getState().selectedId!]!;
    expect(scene.kind).toBe("scene");
  });

  it("opens a copy as a new project, and a cancelled dialog changes nothing", async () => {
    const platform = useFakePlatform();
    await createNovel("Z kopii");
    const copy = await host.backupNow("recznie");
    await closeNovel();
    resetAppState();
    render(<ProjectList />);
    await screen.findByText("Z kopii");

    platform.openAnswers.push(null);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" })));
    expect(getState().project).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(createButton().disabled).toBe(true); // blank title; the rest usable
    expect((screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" }) as HTMLButtonElement).disabled).toBe(false);

    const outside = join(testHost().dataDir, "z-pendrive.kalamo");
    copyFileSync(copy, outside);
    platform.openAnswers.push(outside);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" })));
    await waitFor(() => expect(getState().project?.name).toBe("Z kopii"));
    expect(getState().project!.path).not.toBe(outside);
    expect((await host.listProjects()).length).toBe(2);
  });

  it("shows a failure in its banner and becomes usable again", async () => {
    const platform = useFakePlatform();
    const bogus = join(testHost().dataDir, "nie-projekt.kalamo");
    writeFileSync(bogus, "to nie jest baza danych, tylko zwykły tekst, dość długi ".repeat(20));
    platform.openAnswers.push(bogus);
    render(<ProjectList />);
    await screen.findByText("Nie masz jeszcze żadnej powieści.");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" })));
    const banner = await screen.findByRole("alert");
    expect(banner.textContent).not.toBe("");
    expect(getState().project).toBeNull();
    expect((screen.getByRole("button", { name: "Otwórz kopię / plik awaryjny…" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("imports a Manuskript project, reports what came over and opens it; a refusal goes to the banner", async () => {
    const platform = useFakePlatform();
    const stray = join(testHost().dataDir, "notatka.msk");
    writeFileSync(stray, "Lista zakupów");
    platform.openAnswers.push(stray, "/usr/share/manuskript/sample-projects/book-of-acts.msk");
    render(<ProjectList />);
    await screen.findByText("Nie masz jeszcze żadnej powieści.");
    const button = () => screen.getByRole("button", { name: "Importuj projekt z programu Manuskript…" }) as HTMLButtonElement;

    await act(async () => fireEvent.click(button()));
    expect((await screen.findByRole("alert")).textContent).toBe("Plik „notatka.msk” nie jest projektem programu Manuskript.");
    expect(await host.listProjects()).toEqual([]);
    expect(button().disabled).toBe(false);

    await act(async () => fireEvent.click(button()));
    const report = await screen.findByRole("dialog", { name: "Import z programu Manuskript" }, { timeout: 10000 });
    expect(screen.queryByRole("alert")).toBeNull();
    expect([...report.querySelectorAll(".manuskript-report-counts li")].map((li) => li.textContent)).toEqual([
      "3akty",
      "28rozdziałów",
      "41scen",
      "6postaci",
      "12elementów świata",
    ]);
    expect(report.textContent).toContain("Foldery pośrednie (ich rozdziały przeniesiono): „Asia Minor and Greece”, „Rome”.");
    // Listed already, behind the report.
    expect(screen.getByText("The Acts of the Apostles", { selector: ".project-name" })).toBeTruthy();
    expect(getState().project).toBeNull();

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Otwórz powieść" })));
    await waitFor(() => expect(getState().project?.name).toBe("The Acts of the Apostles"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  /** Clicks the JSON import and answers its file chooser: with a file of this text, or closed without one. */
  async function importJson(text: string | null): Promise<void> {
    const button = screen.getByRole("button", { name: "Importuj projekt z pliku JSON…" }) as HTMLButtonElement;
    expect(button.title).toBe("Plik z „Eksportuj → Cały projekt (JSON)”");
    await act(async () => fireEvent.click(button));
    const input = document.querySelector<HTMLInputElement>("input.file-chooser-input")!;
    expect(input.accept).toBe(".json,application/json");
    expect(button.disabled).toBe(true);
    if (text === null) {
      await act(async () => fireEvent(input, new Event("cancel")));
    } else {
      // Node's own File: jsdom's cannot give its bytes.
      Object.defineProperty(input, "files", { value: [new NodeFile([text], "powiesc.json")] });
      await act(async () => fireEvent.change(input));
    }
  }

  const importButton = () => screen.getByRole("button", { name: "Importuj projekt z pliku JSON…" }) as HTMLButtonElement;

  it("imports a whole-project JSON file as a new novel and opens it", async () => {
    render(<ProjectList />);
    await screen.findByText("Nie masz jeszcze żadnej powieści.");
    await importJson(JSON.stringify({ format: "kalamo-projekt", schemaVersion: 9, meta: [{ key: "name", value: "Noc" }] }));
    await waitFor(() => expect(getState().project?.name).toBe("Noc (zaimportowana)"));
    expect(document.querySelector("input.file-chooser-input")).toBeNull();
  });

  it("a closed file chooser changes nothing, a refused file shows why, and the buttons work after both", async () => {
    render(<ProjectList />);
    await screen.findByText("Nie masz jeszcze żadnej powieści.");
    await importJson(null);
    await waitFor(() => expect(importButton().disabled).toBe(false));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.querySelector("input.file-chooser-input")).toBeNull();

    await importJson(JSON.stringify({ format: "kalamo-projekt", schemaVersion: 10 }));
    expect((await screen.findByRole("alert")).textContent).toBe("Ten plik pochodzi z nowszej wersji Kalamo. Zaktualizuj aplikację.");
    expect(importButton().disabled).toBe(false);
    expect(getState().project).toBeNull();
    expect(await host.listProjects()).toEqual([]);
  });

  it("shows why the style library could not be synchronised at start-up, where no banner is drawn", async () => {
    writeFileSync(join(testHost().dataDir, "biblioteka-stylu.json"), "{ nie json");
    const sync = startStyleSync();
    try {
      expect(await sync.ready).toBe(false);
      render(<ProjectList />);
      const alert = await screen.findByRole("alert");
      expect(alert.textContent).toMatch(/^Nie udało się zsynchronizować biblioteki stylu z plikiem: .+ Zmiany biblioteki zostaną zapisane w pliku przy następnym uruchomieniu\.$/);
    } finally {
      sync.stop();
      styleSyncStore.setState({ failure: null });
    }
  });
});
