// @vitest-environment jsdom
import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { monthSpent } from "../data/ai_settings";
import { getState } from "../data/app_state";
import { bumpProjectToken } from "../data/project_token";
import { discardPendingSaves } from "../data/save_queue";
import { doc, p, t } from "../doc/test_docs";
import { withEditorsReadOnly } from "../editor/editor_registry";
import { host } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, jsonAnswer, textAnswer } from "../test/ai_standin.mjs";
import { AiError } from "./ai_call";
import { anchoredTexts, openSceneEditor, sceneWith, stubLayout } from "./comment_test_kit";
import { BAD_ANSWER, commentScene, COMMENTS_SCHEMA, EMPTY_SCENE, outcomeText } from "./comment_scene";
import { deleteComment, storeComments } from "./comments_store";
import { discussComment } from "./discussion";
import { sceneBackground } from "./context";
import { COMMENT_SYSTEM, delimited, DISCUSSION_SYSTEM } from "./prompts";
import { commentThread, loadThread } from "./threads";

useTestHost();
const service = useAiService();

beforeAll(async () => {
  stubLayout();
});

afterEach(async () => {
  cleanup();
  discardPendingSaves();
});

const TEXT = doc(p(t("Mira weszła do karczmy. Nikt nie podniósł wzroku.")), p(t("Karczmarz milczał. Mira weszła do karczmy.")));
/** The second paragraph's text: positions 52..94. */
const SECOND = { from: 52, to: 94, text: "Karczmarz milczał. Mira weszła do karczmy." };
/** Five thousand tokens in, a thousand out, at the default model's prices. */
const FOUR_CENTS = { input_tokens: 5000, output_tokens: 1000 };

const answer = (...quotes: string[]) => ({
  comments: quotes.map((quote) => ({ quote, category: "styl", comment: `O: ${quote}`, suggestion: "" })),
});

/** Runs with the cost box answered yes. */
function confirmed<T>(work: () => Promise<T>): Promise<T> {
  service.platform.answers.push("Tak, wyślij");
  return act(work);
}

const lastPost = () => service.standin.posts[service.standin.posts.length - 1]!.body;

describe("commenting a scene", () => {
  it("sends the scene with its background and the strict schema, stores every comment and tells how many found no place", async () => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    service.standin.script(jsonAnswer(answer("Nikt nie podniósł wzroku", "czego nie ma w tekście", "Karczmarz milczał"), { usage: FOUR_CENTS }));

    const outcome = await confirmed(() => commentScene(id, null));

    expect(outcomeText(outcome)).toBe("3 komentarze ($0.04) — 1 nie udało się przypiąć do tekstu");
    const body = lastPost();
    expect(body.system).toBe(COMMENT_SYSTEM);
    expect(body.output_config.format).toEqual({ type: "json_schema", schema: COMMENTS_SCHEMA });
    expect(body.messages).toHaveLength(1);
    expect(body.messages[0].content).toBe(
      "Tło (do zrozumienia, nie do komentowania):\n" +
        `${sceneBackground(id)}\n\n` +
        "Tekst sceny do skomentowania:\n" +
        delimited("Mira weszła do karczmy. Nikt nie podniósł wzroku.\n\nKarczmarz milczał. Mira weszła do karczmy."),
    );
    expect(sceneBackground(id)).toMatch(/^Scena: „Scena bez tytułu”/);
    expect(Object.values(anchoredTexts(editor)).sort()).toEqual(["Karczmarz milczał", "Nikt nie podniósł wzroku"]);
    expect(await host.query("SELECT count(*) AS n FROM ai_comment WHERE scene_id = ?", [id])).toEqual([{ n: 3 }]);
  });

  it("refuses an empty scene without sending anything", async () => {
    const id = await sceneWith(doc(p(t("  ")), p()));
    expect(await act(() => commentScene(id, null).catch((e: Error) => e.message))).toBe(EMPTY_SCENE);
    expect(service.standin.posts).toHaveLength(0);
    expect(service.platform.messages).toHaveLength(0);
  });

  it("counts the cost of an answer that is not JSON and stores nothing", async () => {
    const id = await sceneWith(TEXT);
    service.standin.script(textAnswer("To nie jest JSON.", { usage: FOUR_CENTS }));
    const spent = monthSpent();
    expect(await confirmed(() => commentScene(id, null).catch((e: Error) => e.message))).toBe(BAD_ANSWER);
    expect(monthSpent()).toBeCloseTo(spent + 0.04, 6);
    expect(await host.query("SELECT count(*) AS n FROM ai_usage")).toEqual([{ n: 1 }]);
    expect(await host.query("SELECT count(*) AS n FROM ai_comment")).toEqual([{ n: 0 }]);
  });

  it("takes a missing list as no comments", async () => {
    const id = await sceneWith(TEXT);
    service.standin.script(jsonAnswer({}, { usage: FOUR_CENTS }));
    const outcome = await confirmed(() => commentScene(id, null));
    expect(outcomeText(outcome)).toBe("0 komentarzy ($0.04)");
  });

  it("comments a fragment, pinning a quote found twice inside the fragment", async () => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    service.standin.script(jsonAnswer(answer("Mira weszła do karczmy"), { usage: FOUR_CENTS }));
    const outcome = await confirmed(() => commentScene(id, SECOND));

    expect(lastPost().messages[0].content).toContain("\n\nFragment do skomentowania:\n");
    expect(lastPost().messages[0].content).not.toContain("Nikt nie podniósł");
    const [commentId] = Object.keys(getState().comments);
    const range = editor.state.doc.nodeAt(SECOND.from + 19)!;
    expect(range.marks.map((m) => m.attrs.id)).toEqual([commentId]);
    expect(outcomeText(outcome)).toBe("1 komentarz ($0.04)");
  });

  it("pins by the quote alone when typing moved other words under the fragment meanwhile", async () => {
    // The third paragraph (35..55) is commented; while the answer comes, the second one's words move under its old range.
    const id = await sceneWith(doc(p(t("Mira weszła.")), p(t("Potem Mira weszła.")), p(t("I znowu Mira weszła."))));
    const editor = await openSceneEditor(id);
    service.standin.script(jsonAnswer(answer("Mira weszła"), { usage: FOUR_CENTS, gateAfter: 1 }));
    service.platform.answers.push("Tak, wyślij");
    const running = commentScene(id, { from: 35, to: 55, text: "I znowu Mira weszła." });
    await service.standin.atGate();
    act(() => void editor.commands.insertContentAt(21, "i bardzo cicho "));
    service.standin.release();
    await act(() => running);

    const [commentId] = Object.keys(getState().comments);
    // The first occurrence, not the one the edit pushed into the stale range (36..47).
    expect(editor.state.doc.nodeAt(1)!.marks.map((m) => m.attrs.id)).toEqual([commentId]);
    expect(editor.state.doc.nodeAt(36)!.marks).toEqual([]);
  });

  it("stores but pins nothing while a batch holds the editors read-only", async () => {
    const id = await sceneWith(TEXT);
    const editor = await openSceneEditor(id);
    service.standin.script(jsonAnswer(answer("Karczmarz milczał"), { usage: FOUR_CENTS }));
    service.platform.answers.push("Tak, wyślij");
    const outcome = await act(() => withEditorsReadOnly(() => commentScene(id, null)));
    expect(outcome).toMatchObject({ created: 1, anchored: 0 });
    expect(anchoredTexts(editor)).toEqual({});
  });

  it("stores nothing when another novel was opened while the answer came", async () => {
    const id = await sceneWith(TEXT);
    service.standin.script(jsonAnswer(answer("Karczmarz milczał"), { usage: FOUR_CENTS, gateAfter: 1 }));
    service.platform.answers.push("Tak, wyślij");
    const running = commentScene(id, null).catch((e: unknown) => e);
    await service.standin.atGate();
    bumpProjectToken();
    service.standin.release();
    const error = await running;
    expect(error).toBeInstanceOf(AiError);
    expect((error as AiError).kind).toBe("anulowano");
    expect(await host.query("SELECT count(*) AS n FROM ai_comment")).toEqual([{ n: 0 }]);
  });
});

describe("discussing a comment", () => {
  async function discussed() {
    const id = await sceneWith(TEXT);
    await storeComments(id, [{ quote: "Nikt nie podniósł wzroku", category: "logika", comment: "Dlaczego nikt?", suggestion: "Ktoś spojrzał." }], null);
    return Object.keys(getState().comments)[0]!;
  }

  it("sends the quote with its surroundings, the comment, the whole thread and the new message; stores the pair after the answer", async () => {
    const commentId = await discussed();
    service.standin.script(textAnswer("Rozumiem, to celowe."), textAnswer("Zgoda."));
    await confirmed(() => discussComment(commentId, "To celowe."));
    const seen: string[] = [];
    const second = await confirmed(() => discussComment(commentId, "Na pewno?", (whole) => seen.push(whole)));

    const body = lastPost();
    expect(body.system).toBe(DISCUSSION_SYSTEM);
    expect(body.max_tokens).toBe(856);
    expect(body.messages).toEqual([
      {
        role: "user",
        content:
          "Fragment tekstu: «Nikt nie podniósł wzroku»\n" +
          "Otoczenie: …Mira weszła do karczmy. [FRAGMENT].\n\nKarczmarz milczał. Mira weszła do karczmy.…\n\n" +
          "Twój komentarz (logika): Dlaczego nikt?\nTwoja propozycja: Ktoś spojrzał.",
      },
      { role: "user", content: "To celowe." },
      { role: "assistant", content: "Rozumiem, to celowe." },
      { role: "user", content: "Na pewno?" },
    ]);
    expect(seen[seen.length - 1]).toBe("Zgoda.");
    expect(second.messages!.map((m) => m.content)).toEqual(["To celowe.", "Rozumiem, to celowe.", "Na pewno?", "Zgoda."]);
    expect((await loadThread(commentThread(commentId))).map((m) => m.role)).toEqual(["user", "assistant", "user", "assistant"]);
  });

  it("writes nothing when the call fails or the comment was deleted while the answer came", async () => {
    const commentId = await discussed();
    service.standin.script(httpError(500));
    await confirmed(() => discussComment(commentId, "Halo?").catch(() => undefined));
    expect(await loadThread(commentThread(commentId))).toEqual([]);

    service.standin.script(textAnswer("Spóźniona odpowiedź.", { gateAfter: 1 }));
    service.platform.answers.push("Tak, wyślij");
    const running = discussComment(commentId, "Halo?");
    await service.standin.atGate();
    await deleteComment(commentId, null);
    service.standin.release();
    expect((await running).messages).toBeNull();
    expect(await host.query("SELECT count(*) AS n FROM ai_message")).toEqual([{ n: 0 }]);
  });
});
