// @vitest-environment jsdom
import { File as NodeFile } from "node:buffer";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { aiSettings, updateAiSettings } from "../data/ai_settings";
import { secrets } from "../host/api";
import { CHOOSER_INPUT_CLASS } from "../exchange/choose_file";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { startStandin, textAnswer, type Standin } from "../test/ai_standin.mjs";
import { maxTokensFor } from "./ai_call";
import { API_KEY_NAME } from "./api_key";
import { STYLE_ANALYSIS_PROMPT } from "./prompts";
import { ANALYSIS_DONE, SAMPLE_FILE_ACCEPT, sampleOfFiles, TOO_LITTLE_TEXT, type SampleReader } from "./style_analysis";
import { addStyleExample, addStyleProfile, BAD_LIBRARY_DATA, libraryText, NOT_A_LIBRARY } from "./style_library";
import { LIBRARY_HINT, NO_EXAMPLES_HINT, StyleSection } from "./style_section";
import { styleSyncStore } from "./style_sync";

const testHost = useTestHost();
let standin: Standin;

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(() => standin.close());
afterEach(async () => {
  cleanup();
  styleSyncStore.setState({ failure: null });
  await secrets.remove(API_KEY_NAME).catch(() => undefined);
});

const prose = (n: number) => "Deszcz padał nad miastem, a ona szła bez parasola. ".repeat(n);
const file = (name: string, text: string) => new NodeFile([text], name) as unknown as File;
const readAll: SampleReader = (f) => f.text();

/** Fills the chooser the next click opened with these files. */
async function choose(files: File[]): Promise<HTMLInputElement> {
  const input = document.querySelector<HTMLInputElement>("." + CHOOSER_INPUT_CLASS)!;
  Object.defineProperty(input, "files", { value: files });
  await act(async () => {
    fireEvent.change(input);
  });
  return input;
}

const status = () => screen.queryByRole("status")?.textContent ?? null;
const activeSelect = () => screen.getByLabelText("Aktywny opis stylu") as HTMLSelectElement;

describe("the style library section", () => {
  it("shows its items in order and the remembered redaction level", () => {
    updateAiSettings({ intervention: "swobodna" });
    render(<StyleSection />);
    const text = document.body.textContent!;
    const order = [
      "Eksportuj bibliotekę…",
      "Importuj bibliotekę…",
      "Biblioteka stylu",
      LIBRARY_HINT,
      "Domyślny poziom redakcji",
      "Aktywny opis stylu",
      "— bez opisu —",
      "+ Nowy",
      "Utwórz opis stylu z moich tekstów",
      "Wybierz pliki (DOCX, TXT, MD)…",
      "albo wklej próbkę:",
      "Analizuj próbkę",
      "Wzorce (0)",
      NO_EXAMPLES_HINT,
    ].map((piece) => text.indexOf(piece));
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    const level = screen.getByLabelText("Domyślny poziom redakcji") as HTMLSelectElement;
    expect([...level.options].map((o) => [o.value, o.text])).toEqual([
      ["bledy", "Tylko błędy językowe"],
      ["delikatna", "Delikatna redakcja"],
      ["swobodna", "Swobodne propozycje"],
    ]);
    expect(level.value).toBe("swobodna");
    fireEvent.change(level, { target: { value: "bledy" } });
    expect(aiSettings().intervention).toBe("bledy");
  });

  it("adds a description, stores its edits on every keystroke and removes it only after the confirmation", async () => {
    const platform = useFakePlatform();
    render(<StyleSection />);
    expect(screen.queryByLabelText("Opis stylu")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "+ Nowy" }));
    const [profile] = aiSettings().styleProfiles;
    expect(profile).toMatchObject({ name: "Nowy opis stylu", text: "" });
    expect(aiSettings().activeStyle).toBe(profile!.id);
    expect(activeSelect().value).toBe(profile!.id);

    const area = screen.getByLabelText("Opis stylu") as HTMLTextAreaElement;
    expect(area.placeholder).toBe("Np. krótkie zdania, oszczędne opisy, ironiczny narrator, dialogi bez didaskaliów…");
    fireEvent.change(screen.getByLabelText("Nazwa opisu stylu"), { target: { value: "Kryminał" } });
    fireEvent.change(area, { target: { value: "K" } });
    expect(aiSettings().styleProfiles[0]).toMatchObject({ name: "Kryminał", text: "K" });
    fireEvent.change(area, { target: { value: "Kr" } });
    expect(aiSettings().styleProfiles[0]!.text).toBe("Kr");

    fireEvent.click(screen.getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(platform.messages).toHaveLength(1));
    expect(platform.messages[0]!.text).toBe("Usunąć opis stylu „Kryminał”?");
    expect(platform.messages[0]!.options?.title).toBe("Usunąć?");
    expect(aiSettings().styleProfiles).toHaveLength(1);

    platform.answers.push("Yes");
    fireEvent.click(screen.getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(aiSettings().styleProfiles).toEqual([]));
    expect(aiSettings().activeStyle).toBeNull();
    expect(activeSelect().value).toBe("");
    expect(screen.queryByLabelText("Opis stylu")).toBeNull();
  });

  it("switches the active description and can choose none", () => {
    const first = addStyleProfile("Pierwszy", "a");
    addStyleProfile("Drugi", "b");
    render(<StyleSection />);
    expect([...activeSelect().options].map((o) => o.text)).toEqual(["— bez opisu —", "Pierwszy", "Drugi"]);
    fireEvent.change(activeSelect(), { target: { value: first } });
    expect(aiSettings().activeStyle).toBe(first);
    expect((screen.getByLabelText("Nazwa opisu stylu") as HTMLInputElement).value).toBe("Pierwszy");
    fireEvent.change(activeSelect(), { target: { value: "" } });
    expect(aiSettings().activeStyle).toBeNull();
  });

  it("lists the examples newest first and removes the one whose × is clicked", () => {
    addStyleExample("tak", "Pierwszy wzorzec.", 1);
    addStyleExample("nie", "Drugi wzorzec.", 2);
    render(<StyleSection />);
    expect(screen.getByText("Wzorce (2)")).toBeTruthy();
    const items = [...document.querySelectorAll(".style-example")];
    expect(items.map((li) => li.textContent)).toEqual(["👎Drugi wzorzec.×", "👍Pierwszy wzorzec.×"]);
    fireEvent.click(within(items[0] as HTMLElement).getByTitle("Usuń wzorzec"));
    expect(aiSettings().styleExamples.map((e) => e.text)).toEqual(["Pierwszy wzorzec."]);
    expect(screen.getByText("Wzorce (1)")).toBeTruthy();
  });

  it("exports the library through the save dialog and imports it back without duplicates", async () => {
    const platform = useFakePlatform();
    addStyleProfile("Mój", "Krótko.");
    addStyleExample("tak", "Cisza.");
    render(<StyleSection />);
    const path = join(testHost().dataDir, "eksport.json");
    platform.saveAnswers.push(path);
    fireEvent.click(screen.getByRole("button", { name: "Eksportuj bibliotekę…" }));
    await waitFor(() => expect(readFileSync(path, "utf8")).toBe(libraryText()));
    expect(platform.saveDialogs).toEqual([{ defaultPath: "biblioteka-stylu.json", filters: [{ name: "Biblioteka stylu", extensions: ["json"] }] }]);

    const before = libraryText();
    fireEvent.click(screen.getByRole("button", { name: "Importuj bibliotekę…" }));
    const input = await choose([file("eksport.json", readFileSync(path, "utf8"))]);
    expect(input.accept).toContain(".json");
    await waitFor(() => expect(document.querySelector("." + CHOOSER_INPUT_CLASS)).toBeNull());
    expect(libraryText()).toBe(before);
    expect(platform.messages).toEqual([]);
  });

  it.each([
    ["a wrong format", JSON.stringify({ format: "kalamo-project", styleProfiles: [], styleExamples: [] }), NOT_A_LIBRARY],
    ["a bad kind", JSON.stringify({ format: "kalamo-style", styleProfiles: [], styleExamples: [{ id: "e", kind: "może", text: "t", at: 1 }] }), BAD_LIBRARY_DATA],
  ])("refuses an import of %s in a message box, leaving the library as it was", async (_, content, message) => {
    const platform = useFakePlatform();
    addStyleExample("nie", "Stare.");
    const before = libraryText();
    render(<StyleSection />);
    fireEvent.click(screen.getByRole("button", { name: "Importuj bibliotekę…" }));
    await choose([file("zla.json", content)]);
    await waitFor(() => expect(platform.messages.map((m) => m.text)).toEqual([message]));
    expect(platform.messages[0]!.options?.kind).toBe("error");
    expect(libraryText()).toBe(before);
  });

  it("shows a failed export's error in a message box", async () => {
    const platform = useFakePlatform();
    writeFileSync(join(testHost().dataDir, "plik"), "");
    platform.saveAnswers.push(join(testHost().dataDir, "plik", "pod-plikiem.json"));
    render(<StyleSection />);
    fireEvent.click(screen.getByRole("button", { name: "Eksportuj bibliotekę…" }));
    await waitFor(() => expect(platform.messages).toHaveLength(1));
    expect(platform.messages[0]!.text).not.toBe("");
    expect(platform.messages[0]!.options?.kind).toBe("error");
  });

  it("shows a failed start-up synchronisation", () => {
    styleSyncStore.setState({ failure: NOT_A_LIBRARY });
    render(<StyleSection />);
    expect(screen.getByRole("alert").textContent).toContain("Nie udało się zsynchronizować biblioteki stylu z plikiem: To nie jest biblioteka stylu Kalamo.");
  });
});

describe("the style analysis", () => {
  async function ready(): Promise<ReturnType<typeof useFakePlatform>> {
    const platform = useFakePlatform();
    await secrets.set(API_KEY_NAME, "sk-ant-test");
    updateAiSettings({ baseURL: standin.url });
    return platform;
  }

  it("describes a pasted sample, makes the description active and clears the sample", async () => {
    const platform = await ready();
    render(<StyleSection />);
    const area = screen.getByLabelText("Próbka prozy") as HTMLTextAreaElement;
    const analyse = screen.getByRole("button", { name: "Analizuj próbkę" }) as HTMLButtonElement;
    fireEvent.change(area, { target: { value: "  " + "x".repeat(299) + "  " } });
    expect(analyse.disabled).toBe(true);
    const sample = prose(500);
    fireEvent.change(area, { target: { value: sample } });
    expect(analyse.disabled).toBe(false);

    standin.script(textAnswer("\n- Krótkie zdania.\n- Ironia.\n"));
    platform.answers.push("Tak, wyślij");
    const posts = standin.posts.length;
    fireEvent.click(analyse);
    await waitFor(() => expect(status()).toBe(ANALYSIS_DONE));

    const body = standin.posts[posts]!.body;
    expect(body.system).toEqual(STYLE_ANALYSIS_PROMPT);
    // 500 expected tokens under the bound of 4000.
    expect(body.max_tokens).toBe(maxTokensFor({ expectedOutput: 500, maxTokens: 4000 }));
    expect(body.max_tokens).toBeLessThan(4000);
    const content: string = body.messages[0].content;
    expect(content.startsWith("Próbka prozy autora:\n<<<\n")).toBe(true);
    expect(content).toBe(`Próbka prozy autora:\n<<<\n${sample.slice(0, 20_000)}\n>>>`);

    const profile = aiSettings().styleProfiles.at(-1)!;
    expect(profile).toMatchObject({ name: "Z próbki", text: "- Krótkie zdania.\n- Ironia." });
    expect(aiSettings().activeStyle).toBe(profile.id);
    expect(area.value).toBe("");
  });

  it("names the description after the chosen files and says „Anulowano.” when the cost is declined", async () => {
    await ready();
    render(<StyleSection read={readAll} />);
    fireEvent.click(screen.getByText("Wybierz pliki (DOCX, TXT, MD)…"));
    const input = await choose([file("a.docx", prose(4)), file("b.md", prose(4))]);
    expect(input.multiple).toBe(true);
    expect(input.accept).toBe(SAMPLE_FILE_ACCEPT);
    // The cost box answers "No".
    await waitFor(() => expect(status()).toBe("Nie udało się: Anulowano."));
    expect(aiSettings().styleProfiles).toEqual([]);
    expect((screen.getByText("Wybierz pliki (DOCX, TXT, MD)…") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("the sample of chosen files", () => {
  it("joins the texts with a blank line and names them without their last extension", async () => {
    const result = await sampleOfFiles([file("a.docx", prose(8)), file("moja.powieść.md", "Koniec.")], readAll);
    expect(result).toEqual({ sample: `${prose(8)}\n\nKoniec.`, name: "a, moja.powieść" });
  });

  it.each<[string, File[], SampleReader, string]>([
    ["too little text in all files together", [file("a.txt", "x".repeat(149)), file("b.txt", "y".repeat(148) + " \n ")], readAll, TOO_LITTLE_TEXT],
    [
      "a file that cannot be read",
      [file("a.txt", prose(10)), file("b.docx", "?")],
      (f) => (f.name.endsWith(".docx") ? Promise.reject(new Error("To nie jest plik DOCX albo plik jest uszkodzony.")) : f.text()),
      "Nie udało się odczytać pliku: To nie jest plik DOCX albo plik jest uszkodzony.",
    ],
  ])("refuses %s", async (_, files, read, message) => {
    await expect(sampleOfFiles(files, read)).rejects.toThrow(message);
  });
});
