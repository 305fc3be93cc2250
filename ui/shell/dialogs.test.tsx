// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { getState } from "../data/app_state";
import { DEFAULT_PREFS, prefsStore, type Prefs } from "../data/prefs";
import { createNovel, renameNovel } from "../data/session";
import { host } from "../host/api";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { BackupDialog } from "./backup_dialog";
import { backupTime } from "./backups";
import { PrefsDialog } from "./prefs_dialog";

const testHost = useTestHost();
let platform: FakePlatform;

beforeEach(() => {
  platform = useFakePlatform();
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});
cleanupAfterEach();

describe("the preferences dialog", () => {
  const stored = () => JSON.parse(testHost().local.getItem("kalamo.prefs") ?? "{}") as Partial<Prefs>;

  it.each([
    ["the theme", () => fireEvent.click(screen.getByRole("radio", { name: "Ciemny" })), { theme: "dark" }],
    ["the interface size", () => fireEvent.change(screen.getByLabelText("Wielkość interfejsu"), { target: { value: "1.35" } }), { uiScale: 1.35 }],
    ["the typeface", () => fireEvent.change(screen.getByLabelText("Krój tekstu powieści"), { target: { value: "georgia" } }), { editorFont: "georgia" }],
    ["the text size", () => fireEvent.change(screen.getByLabelText("Wielkość tekstu"), { target: { value: "24" } }), { editorFontSize: 24 }],
    ["the column width", () => fireEvent.change(screen.getByLabelText("Szerokość kolumny tekstu"), { target: { value: "900" } }), { editorWidth: 900 }],
    ["the line spacing", () => fireEvent.change(screen.getByLabelText("Odstęp między wierszami"), { target: { value: "1.8" } }), { lineHeight: 1.8 }],
    ["the paragraphs", () => fireEvent.click(screen.getByRole("radio", { name: "Odstęp (jak w Wordzie)" })), { indent: false }],
  ] as const)("applies and stores %s at once", (_, change, expected) => {
    render(<PrefsDialog onClose={() => undefined} />);
    change();
    expect(prefsStore.getState()).toMatchObject(expected);
    expect(stored()).toMatchObject(expected);
  });

  it("labels every setting with its value, and the preview follows the text settings", () => {
    prefsStore.setState({ uiScale: 1.15, editorFontSize: 22, editorWidth: 860, lineHeight: 1.9, indent: false, editorFont: "sans" });
    render(<PrefsDialog onClose={() => undefined} />);
    for (const label of [
      "Wielkość interfejsu (menu, panele, przyciski): 115%",
      "Wielkość tekstu: 22 px",
      "Szerokość kolumny tekstu: 860 px",
      "Odstęp między wierszami: 1.90",
    ]) {
      expect(screen.getByText(label)).toBeTruthy();
    }
    const preview = screen.getByLabelText("Podgląd tekstu");
    expect(preview.style.fontFamily).toContain("Segoe UI");
    expect(preview.style.lineHeight).toBe("1.9");
    expect(preview.className).toContain("gap");
    expect(within(preview).getAllByText(/./)).toHaveLength(2);
  });

  it("Gotowe closes it", () => {
    const onClose = vi.fn();
    render(<PrefsDialog onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Gotowe" }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe("the backup dialog", () => {
  it("lists the copies newest first with their reason and size, and the data folder", async () => {
    await createNovel("Kopie");
    await host.backupNow("recznie");
    await host.emergencyBackup();
    await host.backupNow("przed-zamiana");
    render(<BackupDialog onClose={() => undefined} />);
    const rows = await screen.findAllByRole("listitem");
    expect(rows.map((r) => r.querySelector(".backup-meta")!.textContent)).toEqual([
      expect.stringMatching(/^przed-zamiana · \d+ KB$/),
      expect.stringMatching(/^plik awaryjny \(co 20 minut\) · \d+ KB$/),
      expect.stringMatching(/^ręczna · \d+ KB$/),
    ]);
    expect(rows[0]!.querySelector(".backup-time")!.textContent).toMatch(/^\d{1,2}\.\d{2}\.\d{4}, \d{2}:\d{2}:\d{2}$/);
    expect(screen.getByText(testHost().dataDir)).toBeTruthy();
  });

  it("with no copies says so", async () => {
    await createNovel("Pusto");
    render(<BackupDialog onClose={() => undefined} />);
    expect(await screen.findByText("Brak kopii.")).toBeTruthy();
  });

  it("restores a copy after the author confirms, and closes", async () => {
    await createNovel("Przed przywróceniem");
    await host.backupNow("recznie");
    await renameNovel("Po zmianach");
    const onClose = vi.fn();
    render(<BackupDialog onClose={onClose} />);
    const restore = await screen.findByRole("button", { name: "Przywróć" });
    const [copy] = await host.listBackups(getState().project!.path);

    await act(async () => fireEvent.click(restore)); // answered "No"
    expect(platform.messages[0]).toEqual({
      text: `Cały projekt wróci do stanu z ${backupTime(copy!.created)}. Obecny stan zostanie najpierw zapisany jako osobna kopia, więc tę operację da się cofnąć.`,
      options: expect.objectContaining({ title: "Przywrócić kopię?", kind: "warning" }),
    });
    expect(getState().project!.name).toBe("Po zmianach");

    platform.answers.push("Yes");
    await act(async () => fireEvent.click(restore));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(getState().project!.name).toBe("Przed przywróceniem");
    const reasons = (await host.listBackups(getState().project!.path)).map((r) => r.reason);
    expect(reasons).toContain("przed-przywroceniem");
  });
});
