// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { updateAiSettings } from "../data/ai_settings";
import { getState, setState } from "../data/app_state";
import type { Comment } from "../data/records";
import { discardPendingSaves } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode, trashNode, updateNode, updateScenePlan } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host, secrets } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, textAnswer } from "../test/ai_standin.mjs";
import { API_KEY_NAME } from "./api_key";
import { RECAP_PROMPT } from "./prompts";
import { RecapSection } from "./recap_section";
import { NO_SESSION_DATA, recapData, recapMessage, sessionRecap, type RecapData, type RecapSession } from "./session_recap";

useTestHost();
const service = useAiService({ key: false });

afterEach(async () => {
  cleanup();
  discardPendingSaves();
});

const LONG = "Początek. " + "x".repeat(1600) + " Ostatnie zdanie sceny.";

function note(id: string, sceneId: string, body: string, quote: string, createdAt: number, status = "open"): Comment {
  return { id, sceneId, quote, category: "autor", body, suggestion: "", status, createdAt, confidence: "", refs: [] } as Comment;
}

/**
 * A chapter of ten scenes S1…S10; the session touched S2…S8 (listed out of
 * order), S9 is being drafted and S10 is planned.
 */
async function novel(): Promise<{ ids: string[]; session: RecapSession }> {
  await createNovel("Przypomnienie");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  await updateNode(chapter, { title: "Rozdział pierwszy" });
  const ids = [first];
  for (let i = 2; i <= 10; i++) ids.push(await createNode("scene", chapter, ids[ids.length - 1]));
  for (const [i, id] of ids.entries()) await updateNode(id, { title: `S${i + 1}` });
  await updateNode(ids[7]!, { summary: "Ucieczka" });
  await saveSceneText(ids[7]!, doc(p(t(LONG))), LONG, countText(LONG));
  await host.exec([{ sql: "INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, 'Mira ucieka.', 'h', 1)", params: [ids[7]!] }]);
  await updateScenePlan(ids[8]!, { status: "szkic" });
  await updateScenePlan(ids[9]!, { status: "plan", goal: "zamknąć wątek" });
  await updateNode(ids[9]!, { summary: "Finał" });
  const scenes = Object.fromEntries([7, 1, 3, 2, 6, 5, 4].map((i) => [ids[i]!, 10]));
  return { ids, session: { id: "S-1", scenes, nextPlan: "  dokończyć pościg  ", aiRecap: "" } };
}

describe("recap data and message", () => {
  it("takes the touched scenes in reading order, the open notes newest first and the next planned scenes", async () => {
    const { ids, session } = await novel();
    await trashNode(ids[0]!);
    setState({
      comments: {
        a: note("a", ids[2]!, "Starsza", "cytat", 1),
        b: note("b", ids[3]!, "Nowsza", "cytat", 2),
        c: note("c", ids[3]!, "Zamknięta", "cytat", 3, "resolved"),
        d: note("d", ids[0]!, "W koszu", "cytat", 4),
      },
    });
    const data = recapData(session);
    expect(data.touched).toEqual(ids.slice(1, 8));
    expect(data.openNotes.map((c) => c.id)).toEqual(["b", "a"]);
    expect(data.nextScenes).toEqual([ids[9]]);
  });

  it("sends the last five touched scenes, the note for next time, the open notes and the next scenes", async () => {
    const { ids, session } = await novel();
    const quote = "Ą".repeat(70);
    setState({ comments: { a: note("a", ids[2]!, "Sprawdzić imię", quote, 1) } });
    const message = await recapMessage(recapData(session));
    const heading = (n: number) => `Scena „S${n}” (Rozdział pierwszy)`;
    expect(message).toBe(
      [
        heading(4),
        heading(5),
        heading(6),
        heading(7),
        `${heading(8)}\nPlan: Ucieczka\nStreszczenie: Mira ucieka.\nKońcówka tekstu: …${LONG.slice(-1500)}`,
        "Notatka autora „na następny raz”: dokończyć pościg",
        `Otwarte uwagi autora:\n- Sprawdzić imię (przy „${"Ą".repeat(60)}”)`,
        "Następne sceny w planie:\n- „S10”: Finał (cel: zamknąć wątek)\n- „S1”",
      ].join("\n\n"),
    );
  });

  it("says there is nothing to tell when every part is empty", async () => {
    await createNovel("Pusto");
    setState({ scenes: {}, nodes: {} });
    expect(await recapMessage({ session: null, touched: [], openNotes: [], nextScenes: [] })).toBe(NO_SESSION_DATA);
    expect(NO_SESSION_DATA).toBe("Brak danych o ostatniej sesji.");
  });

  it("asks with the recap prompt and stores the trimmed answer with the session", async () => {
    const { session } = await novel();
    await host.exec([{ sql: "INSERT INTO work_session (id, started_at, ended_at) VALUES ('S-1', 1, 2)" }]);
    await secrets.set(API_KEY_NAME, "sk-ant-test");
    service.standin.script(textAnswer("  Skończyłeś na ucieczce Miry.  \n"));
    service.platform.answers.push("Tak, wyślij");
    const data = recapData(session);
    const streamed: string[] = [];
    const result = await sessionRecap(data, (whole) => streamed.push(whole));

    expect(result.text).toBe("Skończyłeś na ucieczce Miry.");
    expect(streamed.length).toBeGreaterThan(0);
    const body = service.standin.posts[0]!.body;
    expect(body.system).toBe(RECAP_PROMPT);
    expect(body.messages).toEqual([{ role: "user", content: await recapMessage(data) }]);
    expect(await host.query("SELECT ai_recap FROM work_session WHERE id = 'S-1'")).toEqual([{ ai_recap: "Skończyłeś na ucieczce Miry." }]);
    expect(await host.query("SELECT task, ref_id FROM ai_usage")).toEqual([{ task: "podsumowanie", ref_id: null }]);
  });
});

describe("the recap section", () => {
  const data = (touched: string[], aiRecap = ""): RecapData => ({
    session: { id: "S-1", scenes: Object.fromEntries(touched.map((id) => [id, 1])), nextPlan: "", aiRecap },
    touched,
    openNotes: [],
    nextScenes: [],
  });

  it("shows a stored recap without asking again, and offers to ask anew", async () => {
    await createNovel("Sekcja");
    render(<RecapSection data={data([getState().selectedId!], "Skończyłeś w karczmie.")} />);
    expect(screen.getByText("✦ Przypomnienie AI")).toBeTruthy();
    expect(screen.getByText("Skończyłeś w karczmie.").className).toBe("ai-report");
    expect(screen.getByRole("button", { name: "Przypomnij ponownie" })).toHaveProperty("disabled", false);
    expect(service.standin.posts).toEqual([]);
    expect(service.platform.messages).toEqual([]);
  });

  it("is not offered when the last session changed no text", async () => {
    await createNovel("Sekcja");
    render(<RecapSection data={data([])} />);
    expect(screen.getByText(/^AI streści, co działo się w ostatnio pisanych scenach i gdzie skończyłeś\./)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Przypomnij mi, co się działo" })).toHaveProperty("disabled", true);
    expect(screen.getByText("w ostatniej sesji nie zmieniano tekstu")).toBeTruthy();
  });

  it("is left out while the assistant is switched off", async () => {
    await createNovel("Sekcja");
    updateAiSettings({ enabled: false });
    const { container } = render(<RecapSection data={data([getState().selectedId!], "Stare.")} />);
    expect(container.innerHTML).toBe("");
    act(() => void updateAiSettings({ enabled: true }));
    expect(screen.getByText("Stare.")).toBeTruthy();
  });

  it("streams a new recap in, and on failure shows the stored one again with the error", async () => {
    await createNovel("Sekcja");
    await host.exec([{ sql: "INSERT INTO work_session (id, started_at, ended_at) VALUES ('S-1', 1, 2)" }]);
    await secrets.set(API_KEY_NAME, "sk-ant-test");
    render(<RecapSection data={data([getState().selectedId!], "Stare przypomnienie.")} />);

    service.standin.script(textAnswer("Nowe przypomnienie.", { gateAfter: 2 }));
    service.platform.answers.push("Tak, wyślij");
    fireEvent.click(screen.getByRole("button", { name: "Przypomnij ponownie" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Piszę…" })).toHaveProperty("disabled", true));
    await service.standin.atGate();
    service.standin.release();
    await waitFor(() => expect(screen.getByText("Nowe przypomnienie.")).toBeTruthy());
    expect(screen.getByRole("button", { name: "Przypomnij ponownie" })).toHaveProperty("disabled", false);

    service.standin.script(httpError(500));
    service.platform.answers.push("Tak, wyślij");
    fireEvent.click(screen.getByRole("button", { name: "Przypomnij ponownie" }));
    await waitFor(() => expect(document.querySelector(".ai-error")).not.toBeNull());
    expect(screen.getByText("Nowe przypomnienie.")).toBeTruthy();
    expect(await host.query("SELECT ai_recap FROM work_session WHERE id = 'S-1'")).toEqual([{ ai_recap: "Nowe przypomnienie." }]);
  });
});
