import { afterEach, describe, expect, it } from "vitest";
import { monthSpent } from "../data/ai_settings";
import { getState } from "../data/app_state";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { purgeNode, trashNode, updateNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { host } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { httpError, stall, textAnswer } from "../test/ai_standin.mjs";
import { AiError } from "./ai_error";
import { draftContext } from "./context";
import {
  addDraftAsVariant,
  deleteDraft,
  draftDoc,
  draftKindLabel,
  draftParagraphs,
  listDrafts,
  NO_PLAN,
  PROVOCATEUR_KINDS,
  SCENE_GONE,
  setDraftKept,
  writeCoauthorDraft,
  writeProvocateurDraft,
  type ProvocateurKind,
} from "./drafts";
import { COAUTHOR_SYSTEM, delimited, provocateurSystem } from "./prompts";

useTestHost();
const service = useAiService();

afterEach(() => {
  discardPendingSaves();
});

/** A novel with one scene of the given plan and text; the scene's id. */
async function scene(plan: string, text = ""): Promise<string> {
  await createNovel("Szkice");
  const id = getState().selectedId!;
  if (plan !== "") await updateNode(id, { summary: plan });
  if (text !== "") await saveSceneText(id, doc(p(t(text))), text, countText(text));
  return id;
}

function confirmed<T>(work: () => Promise<T>): Promise<T> {
  service.platform.answers.push("Tak, wyślij");
  return work();
}

const lastBody = () => service.standin.posts[service.standin.posts.length - 1]!.body;
const PLAN = "Mira wraca do karczmy i pyta o brata.";

async function draftRows() {
  return host.query("SELECT kind, instruction, text, kept FROM ai_draft ORDER BY created_at");
}

describe("provocateur drafts", () => {
  it.each([
    [500, 1906],
    [750, 2731],
    [1000, 3556],
  ])("for about %i words sends max_tokens %i, the role's length and the instruction after the context", async (words, maxTokens) => {
    const id = await scene(PLAN);
    service.standin.script(textAnswer("\n  Mira weszła.\n\nNikt nie wstał.  \n"));

    const draft = await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "szkic", words }));

    const body = lastBody();
    expect(body.max_tokens).toBe(maxTokens);
    expect(body.system).toBe(provocateurSystem(words));
    expect(body.system).toContain(`Długość: około ${words} słów.`);
    expect(body.messages).toEqual([
      { role: "user", content: `${await draftContext(id)}\n\nNapisz pierwszy szkic tej sceny, zgodny z jej planem.` },
    ]);
    expect(draft).toMatchObject({ sceneId: id, kind: "szkic", instruction: "", text: "Mira weszła.\n\nNikt nie wstał.", kept: false });
    expect(await draftRows()).toEqual([{ kind: "szkic", instruction: "", text: "Mira weszła.\n\nNikt nie wstał.", kept: 0 }]);
  });

  it("ends every kind's message with its own instruction", async () => {
    const id = await scene(PLAN);
    for (const kind of PROVOCATEUR_KINDS) {
      service.standin.script(textAnswer("Tekst."));
      await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: kind.id, words: 750 }));
      expect(lastBody().messages[0].content.endsWith(`\n\n${kind.instruction}`)).toBe(true);
    }
    expect((await listDrafts(id)).map((d) => draftKindLabel(d.kind))).toEqual([
      "Zaskocz mnie",
      "Wersja dialogowa",
      "Alternatywny przebieg",
      "Pierwszy szkic",
    ]);
  });

  it("shows an alternative the scene's first 8000 characters as a delimited block", async () => {
    const long = "a".repeat(7990) + "ĘĘĘĘĘĘĘĘĘĘ" + "KONIEC";
    const id = await scene("", long);
    service.standin.script(textAnswer("Inaczej."));

    await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "alternatywa", words: 750 }));

    const content: string = lastBody().messages[0].content;
    const instruction = PROVOCATEUR_KINDS.find((k) => k.id === "alternatywa")!.instruction;
    expect(content).toBe(`${await draftContext(id)}\n\nObecny tekst sceny:\n${delimited(long.slice(0, 8000))}\n\n${instruction}`);
    expect(content).not.toContain("KONIEC");
  });

  it("leaves the scene text out of an alternative of a scene without text", async () => {
    const id = await scene(PLAN);
    service.standin.script(textAnswer("Inaczej."));
    await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "alternatywa", words: 500 }));
    expect(lastBody().messages[0].content).not.toContain("Obecny tekst sceny:");
  });

  it.each<[string, string, string]>([
    ["a plan but no text", PLAN, ""],
    ["text but no plan", "", "Mira stała w progu."],
  ])("writes for a scene with %s", async (_, plan, text) => {
    const id = await scene(plan, text);
    service.standin.script(textAnswer("Szkic."));
    await expect(confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "dialog", words: 750 }))).resolves.toMatchObject({ text: "Szkic." });
  });

  it("refuses a scene with neither plan nor text before asking or sending anything", async () => {
    const id = await scene("  \n ", "");
    const error = await writeProvocateurDraft({ sceneId: id, kind: "szkic", words: 750 }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AiError);
    expect((error as Error).message).toBe(NO_PLAN);
    expect(service.platform.messages).toEqual([]);
    expect(service.standin.posts).toEqual([]);
    expect(await draftRows()).toEqual([]);
  });

  it("reads the text the editor has not saved yet before deciding there is none", async () => {
    const id = await scene("");
    scheduleSave(id, () => saveSceneText(id, doc(p(t("Świeży tekst."))), "Świeży tekst.", countText("Świeży tekst.")), 60_000);
    service.standin.script(textAnswer("Szkic."));
    await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "alternatywa", words: 750 }));
    expect(lastBody().messages[0].content).toContain(`Obecny tekst sceny:\n${delimited("Świeży tekst.")}`);
  });

  it("stores an answer cut at max_tokens as it came", async () => {
    const id = await scene(PLAN);
    service.standin.script(textAnswer("Mira weszła i", { stopReason: "max_tokens" }));
    await confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "szkic", words: 500 }));
    expect(await draftRows()).toEqual([{ kind: "szkic", instruction: "", text: "Mira weszła i", kept: 0 }]);
  });
});

describe("stopped and failed drafts", () => {
  it("stores nothing when stopped while streaming, but counts what the answer cost", async () => {
    const id = await scene(PLAN);
    service.standin.script(stall(textAnswer("Mira weszła. Nikt nie wstał.", { deltas: 2, usage: { input_tokens: 100_000 } }), 5));
    const controller = new AbortController();
    const before = monthSpent();

    const error = await confirmed(() =>
      writeProvocateurDraft({ sceneId: id, kind: "szkic", words: 750, signal: controller.signal, onText: () => controller.abort() }),
    ).catch((e: unknown) => e);

    expect(error).toBeInstanceOf(AiError);
    expect((error as AiError).kind).toBe("anulowano");
    expect(monthSpent()).toBeGreaterThan(before);
    expect(await host.query("SELECT task, ref_id FROM ai_usage")).toEqual([{ task: "szkic", ref_id: id }]);
    expect(await draftRows()).toEqual([]);
  });

  it("stores nothing for a scene deleted for ever while the answer came", async () => {
    const id = await scene(PLAN);
    service.standin.script(textAnswer("Mira weszła.", { gateAfter: 3 }));
    const writing = confirmed(() => writeProvocateurDraft({ sceneId: id, kind: "szkic", words: 500 }));
    await service.standin.atGate();
    await trashNode(id);
    await purgeNode(id);
    service.standin.release();
    await expect(writing).rejects.toThrow(SCENE_GONE);
    expect(await draftRows()).toEqual([]);
  });

  it("stores nothing when the service fails or the author declines the cost", async () => {
    const id = await scene(PLAN);
    service.standin.script(httpError(500));
    await expect(confirmed(() => writeCoauthorDraft({ sceneId: id, request: "Dialog", selection: null }))).rejects.toThrow();
    await expect(writeCoauthorDraft({ sceneId: id, request: "Dialog", selection: null })).rejects.toMatchObject({ kind: "anulowano" });
    expect(await draftRows()).toEqual([]);
  });
});

describe("co-author drafts", () => {
  it("sends the selection and the request after the context, and keeps the request with the draft", async () => {
    const id = await scene(PLAN, "Mira milczała. Miron czekał.");
    service.standin.script(textAnswer("— Powiedz coś.\n— Nie."));

    const draft = await confirmed(() =>
      writeCoauthorDraft({ sceneId: id, request: "  rozwiń w dłuższy dialog ", selection: { from: 1, to: 15, text: "Mira milczała." } }),
    );

    const body = lastBody();
    expect(body.system).toBe(COAUTHOR_SYSTEM);
    expect(body.max_tokens).toBe(1606);
    expect(body.messages).toEqual([
      {
        role: "user",
        content: `${await draftContext(id)}\n\nZaznaczony fragment, do którego odnosi się prośba:\n<<<\nMira milczała.\n>>>\n\nProśba autora: rozwiń w dłuższy dialog`,
      },
    ]);
    expect(draft).toMatchObject({ kind: "wspolautor", instruction: "rozwiń w dłuższy dialog", text: "— Powiedz coś.\n— Nie." });
  });

  it("asks without a selection block when nothing is selected, and passes the style on", async () => {
    const id = await scene(PLAN);
    service.standin.script(textAnswer("Opis."));
    await confirmed(() => writeCoauthorDraft({ sceneId: id, request: "Napisz opis: karczmy", selection: null, styleBlock: "Styl autora:\nkrótko" }));
    expect(lastBody().messages[0].content).toBe(`${await draftContext(id, "Styl autora:\nkrótko")}\n\nProśba autora: Napisz opis: karczmy`);
    expect(lastBody().messages[0].content).toContain("Styl autora:\nkrótko");
    expect(lastBody().messages[0].content).not.toContain("Zaznaczony fragment");
  });
});

describe("the scene's drafts", () => {
  async function stored(id: string, kind: string, text: string, createdAt: number) {
    await host.exec([
      {
        sql: "INSERT INTO ai_draft (id, scene_id, kind, instruction, text, kept, created_at) VALUES (?, ?, ?, '', ?, 0, ?)",
        params: [`d${createdAt}`, id, kind, text, createdAt],
      },
    ]);
  }

  it("lists newest first, marks kept, deletes one, and goes when the scene is purged", async () => {
    const id = await scene(PLAN);
    await stored(id, "szkic", "Pierwszy.", 1000);
    await stored(id, "zaskocz", "Drugi.", 3000);
    await stored(id, "nowy-rodzaj", "Trzeci.", 2000);

    expect((await listDrafts(id)).map((d) => d.text)).toEqual(["Drugi.", "Trzeci.", "Pierwszy."]);
    expect(draftKindLabel("nowy-rodzaj")).toBe("nowy-rodzaj");

    await setDraftKept("d1000", true);
    await deleteDraft("d3000");
    expect((await listDrafts(id)).map((d) => [d.text, d.kept])).toEqual([
      ["Trzeci.", false],
      ["Pierwszy.", true],
    ]);

    await trashNode(id);
    await purgeNode(id);
    expect(await draftRows()).toEqual([]);
  });

  it("becomes a new version named after its kind, after the scene's versions, leaving the text alone", async () => {
    const id = await scene(PLAN, "Obecny tekst.");
    await host.exec([
      {
        sql: "INSERT INTO scene_variant (id, scene_id, name, doc, words, sort_key, created_at, updated_at) VALUES ('v1', ?, 'Stara', '{}', 0, 'a5', 1, 1)",
        params: [id],
      },
    ]);
    const text = "— Idziesz?\n— Nie.\n  \nMira została sama.";

    const variantId = await addDraftAsVariant({ id: "d1", sceneId: id, kind: "dialog" as ProvocateurKind, instruction: "", text, kept: false, createdAt: 1 });

    const rows = await host.query("SELECT id, name, doc, words, sort_key FROM scene_variant WHERE scene_id = ? ORDER BY sort_key", [id]);
    expect(rows.map((r) => r.id)).toEqual(["v1", variantId]);
    expect(rows[1]).toMatchObject({ name: "Szkic AI — Wersja dialogowa", words: countText(text).words });
    expect(JSON.parse(String(rows[1]!.doc))).toEqual(draftDoc(text));
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [id])).toEqual([{ plain: "Obecny tekst." }]);
  });
});

describe("a draft's paragraphs", () => {
  it.each<[string, string, string[]]>([
    ["blank lines", "Raz.\n\nDwa.", ["Raz.", "Dwa."]],
    ["blank lines of spaces and tabs", "Raz.\n   \nDwa.\n\t \n\nTrzy.", ["Raz.", "Dwa.", "Trzy."]],
    ["Windows line ends", "Raz.\r\n\r\nDwa.\r\n", ["Raz.", "Dwa."]],
    ["surrounding white space and empty pieces", "\n\n  Raz.  \n\n\n\n", ["Raz."]],
    ["dialogue lines of one paragraph", "— Idziesz?\n— Nie.\n\nCisza.", ["— Idziesz?\n— Nie.", "Cisza."]],
    ["nothing", "  \n ", []],
  ])("splits %s", (_, text, paragraphs) => {
    expect(draftParagraphs(text)).toEqual(paragraphs);
  });

  it("keeps single line breaks as line breaks of the paragraph, never as raw line feeds", () => {
    expect(draftDoc("— Idziesz?\r\n— Nie.\n \nCisza.")).toEqual(
      doc(p(t("— Idziesz?"), { type: "hardBreak" }, t("— Nie.")), p(t("Cisza."))),
    );
  });
});
