// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { createNode } from "../data/tree_ops";
import { host } from "../host/api";
import { useAiService } from "../test/ai_service";
import { jsonAnswer, textAnswer } from "../test/ai_standin.mjs";
import { useTestHost } from "../test/harness";
import { AiError } from "./ai_call";
import { countRows, FIVE_CENTS, novelWithTexts } from "./analysis_test_kit";
import { anchoredTexts, editorTestHooks, openSceneEditor } from "./comment_test_kit";
import { checkScene, consistencyPanelText, consistencyResultText, ISSUES_SCHEMA, NO_SCENE_TEXT } from "./consistency_check";
import { consistencyMessage, novelOverview } from "./context";
import { CONSISTENCY_SYSTEM, delimited } from "./prompts";

useTestHost();
const service = useAiService();

editorTestHooks();

const TEXTS = ["Mira wyjechała do stolicy.", "Mira leży ranna w domu.", "Mira weszła do sali. Wszyscy wstali."];

const issue = (quote: string, scenes: number[], extra: Record<string, unknown> = {}) => ({
  quote,
  category: "postacie",
  problem: "Mira jest ranna, a chodzi.",
  reasoning: "W scenie 2 leży ranna.",
  confidence: "srednia",
  scenes,
  ...extra,
});

/** Runs with the cost box answered yes. */
function confirmed<T>(work: () => Promise<T>): Promise<T> {
  service.platform.answers.push("Tak, wyślij");
  return act(work);
}

async function storedFindings() {
  const rows = await host.query("SELECT scene_id, quote, category, body, suggestion, confidence, refs FROM ai_comment ORDER BY created_at");
  return rows.map((r) => ({ ...r, refs: JSON.parse(String(r.refs)) }));
}

describe("checkScene", () => {
  it("sends the overview as a cacheable first block and the scene after it, and stores the finding pinned, naming only the other scenes", async () => {
    const [, s2, s3] = await novelWithTexts(...TEXTS);
    const editor = await openSceneEditor(s3!);
    service.standin.script(jsonAnswer({ issues: [issue("Mira weszła do sali", [2, 3, 9, 2])] }, FIVE_CENTS));

    const outcome = await confirmed(() => checkScene(s3!, editor));

    expect(consistencyResultText(outcome.findings, outcome.cost)).toBe("Znaleziono 1 problem ($0.05).");
    const body = service.standin.posts[0]!.body;
    expect(body.system).toBe(CONSISTENCY_SYSTEM);
    expect(body.messages).toEqual([consistencyMessage(await novelOverview(), s3!, TEXTS[2]!)]);
    const [overview, scene] = body.messages[0].content;
    expect(overview).toMatchObject({ cache_control: { type: "ephemeral" } });
    expect(overview.text).toMatch(/^KANON: \(pusty\)\nSTRESZCZENIA SCEN/);
    expect(scene.cache_control).toBeUndefined();
    expect(scene.text).toMatch(/^SPRAWDZANA SCENA #3\n/);
    expect(scene.text.endsWith(`Tekst sceny:\n${delimited(TEXTS[2]!)}`)).toBe(true);
    expect(body.max_tokens).toBe(1456);
    expect(body.output_config).toEqual({ effort: "high", format: { type: "json_schema", schema: ISSUES_SCHEMA } });
    expect(service.platform.messages.map((m) => m.options?.title)).toEqual(["Koszt operacji AI"]);

    expect(await storedFindings()).toEqual([
      {
        scene_id: s3,
        quote: "Mira weszła do sali",
        category: "postacie",
        body: "Mira jest ranna, a chodzi.\n\nUzasadnienie: W scenie 2 leży ranna.",
        suggestion: "",
        confidence: "srednia",
        refs: [s2],
      },
    ]);
    const [commentId] = Object.keys(getState().comments);
    expect(anchoredTexts(editor)).toEqual({ [commentId!]: "Mira weszła do sali" });
    expect(await host.query("SELECT task, ref_id FROM ai_usage")).toEqual([{ task: "spojnosc", ref_id: s3 }]);
  });

  it("names the scenes by the numbers sent, though a scene was added before them while the answer came", async () => {
    const [s1, s2, s3] = await novelWithTexts(...TEXTS);
    service.standin.script(jsonAnswer({ issues: [issue("Wszyscy wstali", [1, 2])] }, { ...FIVE_CENTS, gateAfter: 1 }));
    service.platform.answers.push("Tak, wyślij");
    const running = checkScene(s3!, null);
    await service.standin.atGate();
    await createNode("scene", getState().nodes[s1!]!.parentId, s1);
    service.standin.release();
    await act(() => running);
    expect((await storedFindings()).map((f) => f.refs)).toEqual([[s1, s2]]);
  });

  it("reads a stored text the editor cannot open by the plain text saved beside it", async () => {
    const [, s2] = await novelWithTexts(...TEXTS);
    await host.exec([
      { sql: "UPDATE scene_text SET doc = ?, plain = ? WHERE scene_id = ?", params: ['{"type":"doc","content":[{"type":"obcy"}]}', "Zapisany tekst.", s2!] },
    ]);
    service.standin.script(jsonAnswer({ issues: [] }, FIVE_CENTS));
    const outcome = await confirmed(() => checkScene(s2!, null));
    expect(service.standin.posts[0]!.body.messages[0].content[1].text.endsWith(delimited("Zapisany tekst."))).toBe(true);
    expect(consistencyResultText(outcome.findings, outcome.cost)).toBe("Nie znaleziono sprzeczności ($0.05).");
  });

  it("refuses a scene without text before asking or sending anything", async () => {
    const [, s2] = await novelWithTexts("Tekst.", " ");
    const error = await act(() => checkScene(s2!, null).catch((e: unknown) => e));
    expect(error).toBeInstanceOf(AiError);
    expect((error as AiError).message).toBe(NO_SCENE_TEXT);
    expect(service.standin.posts).toHaveLength(0);
    expect(service.platform.messages).toHaveLength(0);
  });

  it("fails on an answer that is not JSON with the parser's words and stores nothing, the call still counted", async () => {
    const [s1] = await novelWithTexts(...TEXTS);
    service.standin.script(textAnswer("{issues:", FIVE_CENTS));
    const error = (await confirmed(() => checkScene(s1!, null).catch((e: unknown) => e))) as AiError;
    expect(error.message).toBe(parserWords("{issues:"));
    expect(error.costUsd).toBeCloseTo(0.05, 12);
    expect(await countRows("ai_comment")).toBe(0);
    expect(await countRows("ai_usage")).toBe(1);
  });
});

function parserWords(text: string): string {
  try {
    JSON.parse(text);
  } catch (e) {
    return (e as Error).message;
  }
  throw new Error("parsed");
}

describe("result texts", () => {
  it.each([
    [0, "Nie znaleziono sprzeczności ($0.05).", "Bez sprzeczności ($0.05)"],
    [1, "Znaleziono 1 problem ($0.05).", "1 problem ze spójnością ($0.05)"],
    [3, "Znaleziono 3 problemy ($0.05).", "3 problemy ze spójnością ($0.05)"],
    [5, "Znaleziono 5 problemów ($0.05).", "5 problemów ze spójnością ($0.05)"],
    [22, "Znaleziono 22 problemy ($0.05).", "22 problemy ze spójnością ($0.05)"],
  ])("%i findings", (n, view, panel) => {
    expect(consistencyResultText(n, 0.05)).toBe(view);
    expect(consistencyPanelText(n, 0.05)).toBe(panel);
  });
});
