// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { DEFAULT_PREFS, prefsStore } from "../data/prefs";
import { scheduleSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { currentSession, sessionWritesDone, setNextPlan } from "../data/work_session";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { realCloseSteps, windowCloseFlow } from "./close_flow";
import { askNextTime, NEXT_TIME_PLACEHOLDER, NextTimeQuestionHost, type NextTimeAnswer } from "./work_session_hooks";

useTestHost();

beforeEach(() => {
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});
cleanupAfterEach();

/** A novel whose one scene has been written in this run. */
async function written(note = ""): Promise<string> {
  await createNovel("Zamykanie");
  const sceneId = getState().selectedId!;
  await saveSceneText(sceneId, doc(p(t("Ala ma kota."))), "Ala ma kota.", countText("Ala ma kota."));
  await sessionWritesDone();
  if (note) await setNextPlan(currentSession()!.id, note);
  return sceneId;
}

async function ask(): Promise<{ answer: Promise<NextTimeAnswer> }> {
  render(<NextTimeQuestionHost />);
  let answer!: Promise<NextTimeAnswer>;
  await act(async () => {
    answer = askNextTime();
  });
  await screen.findByRole("dialog", { name: "Co dalej następnym razem?" });
  return { answer };
}

const storedNote = async () => (await host.query("SELECT next_plan FROM work_session")).map((r) => r.next_plan);
const noteBox = () => screen.getByRole("textbox") as HTMLTextAreaElement;

describe("the next-time question", () => {
  it("shows its texts with the session's note, and Ctrl+Enter stores the trimmed note and closes", async () => {
    await written("sprawdzić mapę");
    const { answer } = await ask();
    expect(screen.getByText("Krótka notatka dla siebie — zobaczysz ją po powrocie w podsumowaniu „Witaj z powrotem”.")).toBeTruthy();
    expect(noteBox().value).toBe("sprawdzić mapę");
    expect(noteBox().placeholder).toBe(NEXT_TIME_PLACEHOLDER);
    expect(noteBox().rows).toBe(3);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["✕", "Wróć do pisania", "Zamknij bez notatki", "Zapisz i zamknij"]);
    fireEvent.change(noteBox(), { target: { value: "  dokończyć rozmowę w karczmie \n" } });
    fireEvent.keyDown(noteBox(), { key: "Enter", ctrlKey: true });
    expect(await answer).toBe("close");
    expect(await storedNote()).toEqual(["dokończyć rozmowę w karczmie"]);
    expect(currentSession()!.nextPlan).toBe("dokończyć rozmowę w karczmie");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("stores an erased note as empty with “Zapisz i zamknij”", async () => {
    await written("stary plan");
    const { answer } = await ask();
    fireEvent.change(noteBox(), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i zamknij" }));
    expect(await answer).toBe("close");
    expect(await storedNote()).toEqual([""]);
  });

  it.each([
    ["“Wróć do pisania”", () => fireEvent.click(screen.getByRole("button", { name: "Wróć do pisania" }))],
    ["Escape", () => fireEvent.keyDown(noteBox(), { key: "Escape" })],
  ])("%s keeps the novel open and stores nothing", async (_, cancel) => {
    await written("plan");
    const { answer } = await ask();
    fireEvent.change(noteBox(), { target: { value: "inny plan" } });
    cancel();
    expect(await answer).toBe("back");
    expect(await storedNote()).toEqual(["plan"]);
    expect(prefsStore.getState().askPlanOnClose).toBe(true);
  });

  it("“Zamknij bez notatki” keeps the note; the ticked box stops the question from then on", async () => {
    await written("plan");
    const { answer } = await ask();
    fireEvent.change(noteBox(), { target: { value: "nie to" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Nie pytaj przy zamykaniu (notatkę wpiszesz w „Ostatnie sesje” w menu)" }));
    fireEvent.click(screen.getByRole("button", { name: "Zamknij bez notatki" }));
    expect(await answer).toBe("close");
    expect(await storedNote()).toEqual(["plan"]);
    expect(prefsStore.getState().askPlanOnClose).toBe(false);
    expect(await askNextTime()).toBe("close");
  });

  it("answers at once without a project or without writing in this run", async () => {
    expect(await askNextTime()).toBe("close");
    await createNovel("Nic nie napisano");
    expect(await askNextTime()).toBe("close");
  });

  it("asks after a first save that was still waiting for its pause", async () => {
    await createNovel("Tuż po pisaniu");
    const sceneId = getState().selectedId!;
    scheduleSave(`scene:${sceneId}`, () => saveSceneText(sceneId, doc(p(t("Raz."))), "Raz.", countText("Raz.")), 60_000);
    expect(currentSession()).toBeNull();
    const { answer } = await ask();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz i zamknij" }));
    expect(await answer).toBe("close");
    expect(await host.query("SELECT words, next_plan FROM work_session")).toEqual([{ words: 1, next_plan: "" }]);
  });

  it("closing the window shows the question only once the save waiting for its pause is in the file", async () => {
    await createNovel("Pytanie po zapisie");
    const sceneId = getState().selectedId!;
    scheduleSave(`scene:${sceneId}`, () => saveSceneText(sceneId, doc(p(t("Zdanie sprzed pytania."))), "Zdanie sprzed pytania.", countText("Zdanie sprzed pytania.")), 60_000);
    render(<NextTimeQuestionHost />);
    let destroyed = false;
    let closing!: Promise<void>;
    await act(async () => {
      closing = windowCloseFlow({ ...realCloseSteps, destroy: async () => void (destroyed = true) })();
    });
    await screen.findByRole("dialog", { name: "Co dalej następnym razem?" });
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId])).toEqual([{ plain: "Zdanie sprzed pytania." }]);
    expect(destroyed).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Zamknij bez notatki" }));
    await act(() => closing);
    expect(destroyed).toBe(true);
  });
});
