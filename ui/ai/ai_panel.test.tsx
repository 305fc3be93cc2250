// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { aiSettings, monthKey, updateAiSettings, type AiMode } from "../data/ai_settings";
import { getState, selectNode, setState } from "../data/app_state";
import { DEFAULT_PREFS, prefsStore } from "../data/prefs";
import { discardPendingSaves } from "../data/save_queue";
import { createNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { secrets } from "../host/api";
import { PanelsBody } from "../shell/panels";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, textAnswer } from "../test/ai_standin.mjs";
import { AiPanel } from "./ai_panel";
import { API_KEY_NAME } from "./api_key";
import { openSceneEditor, sceneWith, stubLayout } from "./comment_test_kit";
import { panelWork } from "./panel_work";
import { loadChat } from "./scene_chat";
import { appendMessages, chatThread } from "./threads";

useTestHost();
const service = useAiService({ key: false });

const TEXT = "Mira weszła do karczmy. Nikt nie podniósł wzroku.";

beforeAll(async () => {
  stubLayout();
});

beforeEach(() => {
  panelWork.setState({}, true);
});

afterEach(async () => {
  cleanup();
  discardPendingSaves();
});

const scene = () => sceneWith(doc(p(t(TEXT))));
const question = () => screen.getByPlaceholderText("Twoje pytanie… (Enter wysyła, Shift+Enter — nowa linia)") as HTMLTextAreaElement;
const button = (name: string) => screen.queryByRole("button", { name });
const messages = () => [...document.querySelectorAll(".ai-msg")].map((m) => [m.classList.contains("ai-msg-user") ? "user" : "assistant", m.textContent]);

async function send(text: string) {
  fireEvent.change(question(), { target: { value: text } });
  fireEvent.keyDown(question(), { key: "Enter" });
}

describe("the AI panel", () => {
  it("asks for a scene when none is chosen, and shows the month's spending with the limit", async () => {
    updateAiSettings({ monthlyLimit: 10, spent: { [monthKey()]: 1.234, "2000-01": 5 } });
    render(<AiPanel />);
    expect(screen.getByText("Wybierz scenę (albo kliknij w tekst sceny w widoku rozdziału), żeby z nią pracować.")).toBeTruthy();
    expect(screen.getByText(/^W tym miesiącu:/).textContent).toBe("W tym miesiącu: $1.23 z limitu $10.00");
    act(() => void updateAiSettings({ monthlyLimit: 0 }));
    expect(screen.getByText(/^W tym miesiącu:/).textContent).toBe("W tym miesiącu: $1.23");
  });

  it.each<[AiMode, string[], boolean, boolean, string | null]>([
    ["kalamo", ["Skomentuj scenę", "Sprawdź zaznaczenie", "Sprawdź spójność", "Fakty do kanonu"], true, true, null],
    ["redaktor", ["Skomentuj scenę", "Sprawdź zaznaczenie", "Sprawdź spójność", "Fakty do kanonu", "Przeredaguj zaznaczenie…"], true, true, null],
    ["wspolautor", [], false, true, "Napisz dla mnie…"],
    ["prowokator", [], false, false, "Robocza wersja sceny"],
  ])("in the role %s offers %j, the comment count: %s, the conversation: %s, drafts: %s", async (mode, actions, count, chat, drafts) => {
    await scene();
    updateAiSettings({ mode });
    render(<AiPanel />);
    const all = ["Skomentuj scenę", "Sprawdź zaznaczenie", "Sprawdź spójność", "Fakty do kanonu", "Przeredaguj zaznaczenie…"];
    expect(all.filter((name) => button(name) !== null)).toEqual(actions);
    expect(screen.queryByText(/^Komentarze AI do tej sceny:/) !== null).toBe(count);
    expect(screen.queryByText("Rozmowa o scenie") !== null).toBe(chat);
    expect(drafts === null ? true : screen.queryByText(drafts) !== null).toBe(true);
    const current = within(screen.getByRole("radiogroup", { name: "Rola AI" })).getByRole("radio", { checked: true });
    expect(current.textContent).toBe({ kalamo: "Czytelnik", redaktor: "Redaktor", wspolautor: "Współautor", prowokator: "Prowokator" }[mode]);
  });

  it("marks the later actions as not there yet, and needs a selection to check one", async () => {
    await scene();
    updateAiSettings({ mode: "redaktor" });
    render(<AiPanel />);
    expect(button("Skomentuj scenę")).toHaveProperty("disabled", false);
    const check = button("Sprawdź zaznaczenie")!;
    expect([check.hasAttribute("disabled"), check.title]).toEqual([true, "Najpierw zaznacz fragment w tekście"]);
    for (const name of ["Sprawdź spójność", "Fakty do kanonu", "Przeredaguj zaznaczenie…"]) {
      expect([button(name)!.hasAttribute("disabled"), button(name)!.title]).toEqual([true, "Ta funkcja jeszcze nie jest dostępna w tej wersji programu."]);
    }
  });

  it("stores the role chosen, hides the conversation for Prowokator and brings it back with its messages", async () => {
    const id = await scene();
    await appendMessages(chatThread(id), [
      { role: "user", content: "Czy to brzmi dobrze?" },
      { role: "assistant", content: "Prawie." },
    ]);
    render(<AiPanel />);
    await waitFor(() => expect(messages()).toEqual([["user", "Czy to brzmi dobrze?"], ["assistant", "Prawie."]]));
    fireEvent.click(screen.getByRole("radio", { name: "Prowokator" }));
    expect(aiSettings().mode).toBe("prowokator");
    expect(screen.getByRole("radio", { name: "Prowokator" }).title).toBe("AI pisze roboczą wersję sceny do skrytykowania i przepisania");
    expect(screen.queryByText("Rozmowa o scenie")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Czytelnik" }));
    await waitFor(() => expect(messages()).toEqual([["user", "Czy to brzmi dobrze?"], ["assistant", "Prawie."]]));
    fireEvent.click(screen.getByTitle("Wyczyść rozmowę"));
    await waitFor(() => expect(messages()).toEqual([]));
    expect(await loadChat(id)).toEqual([]);
    expect(screen.getByText(/^Zapytaj np. „Czy dialog brzmi naturalnie\?”/)).toBeTruthy();
  });

  it("opens the settings from ⚙ and counts the open AI comments of the scene with a way to the Uwagi tab", async () => {
    const id = await scene();
    const comment = (cid: string, category: string, status: string) => ({ id: cid, sceneId: id, quote: "Mira", category, body: "", suggestion: "", status, createdAt: 1, confidence: "", refs: [] });
    setState({
      comments: {
        a: comment("a", "styl", "open"),
        b: comment("b", "logika", "open"),
        c: comment("c", "autor", "open"),
        d: comment("d", "styl", "resolved"),
      } as never,
    });
    render(<AiPanel />);
    expect(screen.getByText(/^Komentarze AI do tej sceny:/).textContent).toBe("Komentarze AI do tej sceny: 2 — pokaż w zakładce Uwagi");
    fireEvent.click(screen.getByRole("button", { name: "pokaż w zakładce Uwagi" }));
    expect(getState().rightTab).toBe("uwagi");
    fireEvent.click(screen.getByTitle("Ustawienia AI"));
    expect(getState().aiSettingsOpen).toBe(true);
  });

  it("shows only the variant notice while an alternative version is viewed", async () => {
    await scene();
    setState({ activeVariant: "V1" });
    render(<AiPanel />);
    expect(screen.getByText(/^Oglądasz wariant alternatywny\. AI pracuje na wersji obowiązującej/)).toBeTruthy();
    expect(button("Skomentuj scenę")).toBeNull();
  });

  it("offers the selection as the scope with its word count once text is selected in the editor", async () => {
    const id = await scene();
    const editor = await openSceneEditor(id);
    render(<AiPanel />);
    const choice = () => screen.getByRole("radio", { name: /^zaznaczenie/ }) as HTMLInputElement;
    expect(choice().disabled).toBe(true);
    expect((screen.getByRole("radio", { name: "całą scenę" }) as HTMLInputElement).checked).toBe(true);
    act(() => void editor.commands.setTextSelection({ from: 1, to: 23 }));
    await waitFor(() => expect(choice().disabled).toBe(false));
    expect(choice().parentElement!.textContent).toBe("zaznaczenie (4 sł.)");
    expect(screen.getByText("Zaznaczenie do biblioteki stylu:")).toBeTruthy();
    expect(button("👍 Tak chcę pisać")).toHaveProperty("disabled", true);
  });
});

describe("the scene conversation in the panel", () => {
  beforeEach(async () => {
    await secrets.set(API_KEY_NAME, "sk-ant-test");
  });

  it("shows the question at once, … until the first text, then the stored pair", async () => {
    const id = await scene();
    render(<AiPanel />);
    service.standin.script(textAnswer("Bo się bała.", { gateAfter: 2 }));
    service.platform.answers.push("Tak, wyślij");
    await send("  Dlaczego milczy?  ");
    await waitFor(() => expect(messages()).toEqual([["user", "Dlaczego milczy?"], ["assistant", "…"]]));
    expect(question().value).toBe("");
    await service.standin.atGate();
    service.standin.release();
    await waitFor(() => expect(messages()).toEqual([["user", "Dlaczego milczy?"], ["assistant", "Bo się bała."]]));
    expect((await loadChat(id)).map((m) => m.content)).toEqual(["Dlaczego milczy?", "Bo się bała."]);
  });

  it("puts a failed question back, shows the error and leaves the conversation as it was", async () => {
    const id = await scene();
    render(<AiPanel />);
    service.standin.script(httpError(500));
    service.platform.answers.push("Tak, wyślij");
    await send("Co dalej?");
    await waitFor(() => expect(question().value).toBe("Co dalej?"));
    expect(messages()).toEqual([]);
    expect(document.querySelector(".ai-chat .ai-error")).not.toBeNull();
    expect(await loadChat(id)).toEqual([]);
  });

  it("sends nothing for a blank question or with Shift+Enter", async () => {
    await scene();
    render(<AiPanel />);
    await send("   ");
    fireEvent.change(question(), { target: { value: "Pytanie" } });
    fireEvent.keyDown(question(), { key: "Enter", shiftKey: true });
    expect(question().value).toBe("Pytanie");
    expect(messages()).toEqual([]);
    expect(service.platform.messages).toEqual([]);
  });

  it("keeps an answer streaming for one scene out of another scene's panel", async () => {
    const first = await scene();
    const second = await createNode("scene", getState().nodes[first]!.parentId);
    selectNode(first);
    render(<AiPanel />);
    service.standin.script(textAnswer("Odpowiedź o pierwszej.", { gateAfter: 2 }));
    service.platform.answers.push("Tak, wyślij");
    await send("O pierwszej?");
    await waitFor(() => expect(messages()).toEqual([["user", "O pierwszej?"], ["assistant", "…"]]));
    await service.standin.atGate();

    act(() => selectNode(second));
    await waitFor(() => expect(messages()).toEqual([]));
    expect(screen.getByText(/^Zapytaj np./)).toBeTruthy();

    act(() => selectNode(first));
    await waitFor(() => expect(messages()).toEqual([["user", "O pierwszej?"], ["assistant", "…"]]));
    service.standin.release();
    await waitFor(() => expect(messages()).toEqual([["user", "O pierwszej?"], ["assistant", "Odpowiedź o pierwszej."]]));
    expect(await loadChat(second)).toEqual([]);
  });
});

describe("the master switch", () => {
  it("takes the ✦ AI tab away at once and shows the scene tab in its place, and brings it back", async () => {
    await scene();
    prefsStore.setState({ ...DEFAULT_PREFS, showRight: true }, true);
    setState({ rightTab: "ai" });
    render(<PanelsBody />);
    const tabs = () => screen.getAllByRole("tab").map((tab) => [tab.textContent, tab.getAttribute("aria-selected")]);
    expect(tabs()).toEqual([
      ["Scena", "false"],
      ["Uwagi", "false"],
      ["Podgląd", "false"],
      ["✦ AI", "true"],
    ]);
    act(() => void updateAiSettings({ enabled: false }));
    expect(tabs()).toEqual([
      ["Scena", "true"],
      ["Uwagi", "false"],
      ["Podgląd", "false"],
    ]);
    act(() => void updateAiSettings({ enabled: true }));
    expect(tabs().at(-1)).toEqual(["✦ AI", "true"]);
  });
});
