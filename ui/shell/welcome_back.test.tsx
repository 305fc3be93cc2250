// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { updateAiSettings } from "../data/ai_settings";
import { getState, setState } from "../data/app_state";
import { setGoal } from "../data/goals";
import { DEFAULT_PREFS, prefsStore } from "../data/prefs";
import type { Comment } from "../data/records";
import { discardPendingSaves } from "../data/save_queue";
import { createNovel } from "../data/session";
import { createNode, updateNode } from "../data/tree_ops";
import { sessionWritesDone } from "../data/work_session";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { NO_SESSIONS_TEXT, WelcomeBackPanel } from "./welcome_back";
import { greetIfDue } from "./work_session_hooks";

useTestHost();

const NOW = new Date(2026, 4, 14, 18, 0).getTime();
const HOUR = 3_600_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});
afterEach(async () => {
  cleanup();
  discardPendingSaves();
  await sessionWritesDone();
  vi.useRealTimers();
});

interface SessionRow {
  id: string;
  start: number;
  end: number;
  words: number;
  scenes: Record<string, number>;
  plan?: string;
  recap?: string;
}

async function storeSessions(rows: SessionRow[]): Promise<void> {
  await host.exec(
    rows.map((r) => ({
      sql: "INSERT INTO work_session (id, started_at, ended_at, words, scenes, next_plan, ai_recap) VALUES (?, ?, ?, ?, ?, ?, ?)",
      params: [r.id, r.start, r.end, r.words, JSON.stringify(r.scenes), r.plan ?? "", r.recap ?? ""],
    })),
  );
}

/** Chapter "Ucieczka" with scenes Brama, Las, Rzeka, Most; the last session wrote in Las and Brama. */
async function novel(): Promise<string[]> {
  await createNovel("Powrót");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  await updateNode(chapter, { title: "Ucieczka" });
  const ids = [first];
  for (let i = 0; i < 3; i++) ids.push(await createNode("scene", chapter, ids[ids.length - 1]));
  for (const [i, title] of ["Brama", "Las", "Rzeka", "Most"].entries()) await updateNode(ids[i]!, { title });
  await updateNode(ids[2]!, { summary: "Przeprawa nocą przez wezbraną rzekę, zanim pościg dotrze do brodu." });
  const end = NOW - 3 * HOUR;
  await storeSessions([
    { id: "last", start: end - 45 * 60_000, end, words: 117, scenes: { [ids[1]!]: 120, [ids[0]!]: -3 }, plan: "dokończyć pościg", recap: "Mira uciekła z miasta." },
    { id: "before", start: NOW - 30 * HOUR, end: NOW - 28 * HOUR, words: 800, scenes: { [ids[0]!]: 500, [ids[1]!]: 300 } },
    { id: "oldest", start: NOW - 100 * HOUR, end: NOW - 99 * HOUR, words: -20, scenes: { [ids[3]!]: -20 } },
  ]);
  const note: Comment = {
    id: "n1",
    sceneId: ids[1]!,
    quote: "ścieżka",
    category: "autor",
    body: "Sprawdzić, czy to ta sama ścieżka",
    suggestion: "",
    status: "open",
    createdAt: end - 10 * 60_000,
    confidence: "",
    refs: [],
  } as Comment;
  await host.exec([
    { sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, created_at) VALUES ('n1', ?, 'ścieżka', 'autor', ?, ?)", params: [ids[1]!, note.body, note.createdAt] },
  ]);
  setState({ comments: { n1: note } });
  await setGoal("daily", 500);
  setState({ todayWords: 40 });
  return ids;
}

async function panel() {
  act(() => setState({ recapOpen: true }));
  render(<WelcomeBackPanel />);
  const dialog = await screen.findByRole("dialog", { name: "Witaj z powrotem" });
  await within(dialog).findByText("Ostatnio");
  return dialog;
}

describe("the welcome-back summary", () => {
  it("tells what the last session did and what comes next", async () => {
    const ids = await novel();
    updateAiSettings({ enabled: false });
    const dialog = await panel();
    expect(within(dialog).getByText("dziś, 15:00 · 45 min · +117 słów")).toBeTruthy();
    const touched = within(dialog.querySelector(".welcome-section")! as HTMLElement).getAllByRole("button");
    expect(touched.map((b) => b.textContent)).toEqual(["Brama · Ucieczka−3 słowa", "Las · Ucieczka+120 słów"]);
    expect(within(dialog).getByText("Dodane uwagi: 1")).toBeTruthy();
    expect((within(dialog).getByRole("textbox", { name: "Twoja notatka „na następny raz”" }) as HTMLTextAreaElement).value).toBe("dokończyć pościg");
    expect(within(dialog).getByText("Następne sceny w planie")).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: /^Rzeka/ }).textContent).toBe(
      "Rzeka — Przeprawa nocą przez wezbraną rzekę, zanim pościg dotrze do brodu.",
    );
    expect(within(dialog).getByText("Twoje otwarte uwagi (1)")).toBeTruthy();
    expect(within(dialog).getByText("Cel na dziś: 40 / 500 słów")).toBeTruthy();
    expect(within(dialog).queryByText("✦ Przypomnienie AI")).toBeNull();

    const earlier = within(dialog).getByRole("button", { name: "▸ Wcześniejsze sesje (2)" });
    expect(within(dialog).queryByText(/wczoraj/)).toBeNull();
    fireEvent.click(earlier);
    expect(within(dialog).getByText("wczoraj, 14:00 · 2 h · +800 słów · 2 sceny")).toBeTruthy();
    expect(within(dialog).getByText("4 dni temu (10.05) · 1 h · −20 słów · 1 scena")).toBeTruthy();

    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: /^Las/ })));
    expect(getState()).toMatchObject({ selectedId: ids[1], view: "tekst", recapOpen: false });
  });

  it("stores the note edited in place, and opens a note in the notes tab", async () => {
    const ids = await novel();
    const dialog = await panel();
    const box = within(dialog).getByRole("textbox", { name: "Twoja notatka „na następny raz”" });
    fireEvent.change(box, { target: { value: "potem pościg" } });
    await act(async () => fireEvent.blur(box));
    await sessionWritesDone();
    expect(await host.query("SELECT next_plan FROM work_session WHERE id = 'last'")).toEqual([{ next_plan: "potem pościg" }]);
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: /^Sprawdzić, czy to ta sama ścieżka/ })));
    expect(getState()).toMatchObject({ selectedId: ids[1], rightTab: "uwagi", activeComment: "n1", recapOpen: false });
  });

  it("shows the stored recap when the assistant is on, without asking again", async () => {
    await novel();
    updateAiSettings({ enabled: true });
    const dialog = await panel();
    expect(within(dialog).getByText("✦ Przypomnienie AI")).toBeTruthy();
    expect(within(dialog).getByText("Mira uciekła z miasta.")).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "Przypomnij ponownie" })).toBeTruthy();
  });

  it("says there are no sessions yet, and its check box turns the greeting off", async () => {
    await createNovel("Pusto");
    render(<WelcomeBackPanel />);
    await screen.findByRole("dialog", { name: "Ostatnie sesje" });
    expect(screen.getByText(NO_SESSIONS_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Pokazuj po otwarciu powieści (po przerwie)" }));
    expect(prefsStore.getState().greetOnOpen).toBe(false);
    act(() => setState({ recapOpen: true }));
    fireEvent.click(screen.getByRole("button", { name: "Do pisania" }));
    expect(getState().recapOpen).toBe(false);
  });
});

describe("greeting by itself", () => {
  it.each([
    ["2 h 59 min", 3 * HOUR - 60_000, true, false],
    ["3 h", 3 * HOUR, true, true],
    ["3 h with greeting off", 3 * HOUR, false, false],
  ])("after a break of %s", async (_, ago, greetOnOpen, opens) => {
    await createNovel("Przerwa");
    await storeSessions([{ id: "s", start: NOW - ago - HOUR, end: NOW - ago, words: 5, scenes: {} }]);
    prefsStore.setState({ greetOnOpen });
    await greetIfDue();
    expect(getState().recapOpen).toBe(opens);
  });

  it("does not greet a novel without sessions", async () => {
    await createNovel("Nowa");
    await greetIfDue();
    expect(getState().recapOpen).toBe(false);
  });
});
