import { afterEach, describe, expect, it } from "vitest";
import { updateAiSettings, type AiMode } from "../data/ai_settings";
import { getState } from "../data/app_state";
import { discardPendingSaves } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { purgeNode, trashNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, textAnswer } from "../test/ai_standin.mjs";
import { EDITOR_SYSTEM, READER_SYSTEM } from "./prompts";
import { askAboutScene, clearChat, CUT_MARK, loadChat } from "./scene_chat";
import { appendMessages, chatThread } from "./threads";

useTestHost();
const service = useAiService();

const SCENE_TEXT = "Mira weszła do karczmy. Nikt nie podniósł wzroku.";

afterEach(async () => {
  discardPendingSaves();
});

/** A novel whose one scene holds the text; the scene's id. */
async function scene(): Promise<string> {
  await createNovel("Rozmowa");
  const id = getState().selectedId!;
  await saveSceneText(id, doc(p(t(SCENE_TEXT))), SCENE_TEXT, countText(SCENE_TEXT));
  return id;
}

/** Asks with the cost box answered yes. */
function ask(sceneId: string, question: string, scope: "zaznaczenie" | "scena" | "plan" = "scena", selection: { from: number; to: number; text: string } | null = null) {
  service.platform.answers.push("Tak, wyślij");
  return askAboutScene({ sceneId, question, scope, selection });
}

const lastPost = () => service.standin.posts[service.standin.posts.length - 1]!.body;

describe("asking about a scene", () => {
  it("sends the context, the last 10 of 14 messages and the question; stores the pair after the answer", async () => {
    const id = await scene();
    const history = Array.from({ length: 14 }, (_, i) => ({ role: i % 2 === 0 ? ("user" as const) : ("assistant" as const), content: `m${i + 1}` }));
    await appendMessages(chatThread(id), history);
    service.standin.script(textAnswer("Bo się bała."));

    const result = await ask(id, "Dlaczego Mira milczy?");

    expect(result.text).toBe("Bo się bała.");
    const body = lastPost();
    expect(body.system).toBe(READER_SYSTEM);
    expect(body.messages).toHaveLength(12);
    expect(body.messages[0].role).toBe("user");
    expect(body.messages[0].content).toMatch(/^Kontekst:\nScena: „/);
    expect(body.messages[0].content).toContain("Tekst sceny:");
    expect(body.messages[0].content).toContain(SCENE_TEXT);
    expect(body.messages.slice(1, 11)).toEqual(history.slice(4));
    expect(body.messages[11]).toEqual({ role: "user", content: "Dlaczego Mira milczy?" });

    const stored = await loadChat(id);
    expect(stored).toHaveLength(16);
    expect(stored.slice(14).map((m) => [m.role, m.content])).toEqual([
      ["user", "Dlaczego Mira milczy?"],
      ["assistant", "Bo się bała."],
    ]);
    expect(await host.query("SELECT task, ref_id FROM ai_usage")).toEqual([{ task: "czat", ref_id: id }]);
  });

  it.each<[AiMode, string]>([
    ["kalamo", READER_SYSTEM],
    ["redaktor", EDITOR_SYSTEM],
    ["wspolautor", EDITOR_SYSTEM],
  ])("in the role %s asks with its own system prompt", async (mode, system) => {
    const id = await scene();
    updateAiSettings({ mode });
    service.standin.script(textAnswer("Tak."));
    await ask(id, "Czy to działa?");
    expect(lastPost().system).toBe(system);
  });

  it.each([
    ["zaznaczenie", null, "Tekst sceny:", SCENE_TEXT],
    ["zaznaczenie", { from: 1, to: 5, text: "Mira" }, "Zaznaczony fragment:", "Mira"],
    ["scena", null, "Tekst sceny:", SCENE_TEXT],
    ["plan", null, null, null],
  ] as const)("with the scope %s and selection %j sends %s", async (scope, selection, label, text) => {
    const id = await scene();
    service.standin.script(textAnswer("Dobrze."));
    await ask(id, "Jak?", scope, selection);
    const context: string = lastPost().messages[0].content;
    if (label === null) {
      expect(context).not.toContain("Tekst sceny:");
      expect(context).not.toContain(SCENE_TEXT);
    } else {
      expect(context).toContain(`${label}\n`);
      expect(context).toContain(text);
      if (selection) expect(context).not.toContain(SCENE_TEXT);
    }
  });

  it("stores an answer cut at the token limit with its marker", async () => {
    const id = await scene();
    service.standin.script(textAnswer("Zaczęło się od", { stopReason: "max_tokens" }));
    const result = await ask(id, "Opowiedz.");
    expect(result.truncated).toBe(true);
    expect((await loadChat(id)).map((m) => m.content)).toEqual(["Opowiedz.", "Zaczęło się od" + CUT_MARK]);
    expect(CUT_MARK).toBe("\n\n[odpowiedź ucięta]");
  });

  it("leaves the conversation as it was when the question fails, and clears it on request", async () => {
    const id = await scene();
    await appendMessages(chatThread(id), [
      { role: "user", content: "Pierwsze?" },
      { role: "assistant", content: "Tak." },
    ]);
    service.standin.script(httpError(500));
    await expect(ask(id, "Drugie?")).rejects.toThrow();
    expect((await loadChat(id)).map((m) => m.content)).toEqual(["Pierwsze?", "Tak."]);

    await clearChat(id);
    expect(await loadChat(id)).toEqual([]);
  });

  it("does not store the pair when the scene was purged while the answer came", async () => {
    const id = await scene();
    service.standin.script(textAnswer("Za późno.", { gateAfter: 2 }));
    const asking = ask(id, "Halo?");
    await service.standin.atGate();
    await trashNode(id);
    await purgeNode(id);
    service.standin.release();
    await asking;
    expect(await loadChat(id)).toEqual([]);
  });
});
