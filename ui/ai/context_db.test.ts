// Context blocks that read scene texts and summaries from the project file.
import { afterEach, describe, expect, test, vi } from "vitest";
import { host } from "../host/api";
import { getState } from "../data/app_state";
import type { AppState } from "../data/app_state";
import { saveSceneText } from "../data/scene_text";
import { discardPendingSaves } from "../data/save_queue";
import { createNovel } from "../data/session";
import { createNode, updateNode } from "../data/tree_ops";
import { countText } from "../doc/text_measures";
import { doc, mention, p, t } from "../doc/test_docs";
import type { DocJSON } from "../doc/doc";
import { BrokenDocError } from "../doc/stored_doc";
import { card, link } from "../test/story_fixture";
import { rejection, useTestHost } from "../test/harness";
import { chatContext, draftContext, novelOverview, planOutline, sceneBackground, scenePlainText } from "./context";

useTestHost();

afterEach(() => {
  discardPendingSaves();
  vi.restoreAllMocks();
});

/** A novel of two scenes, "Brama" and "Targ", in one chapter; their ids. */
async function twoScenes(): Promise<{ first: string; second: string }> {
  await createNovel("Miasto");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  const second = await createNode("scene", chapter, first);
  await updateNode(first, { title: "Brama" });
  await updateNode(second, { title: "Targ", summary: "Mira szuka brata." });
  return { first, second };
}

async function saveDoc(sceneId: string, d: DocJSON, plain: string): Promise<void> {
  await saveSceneText(sceneId, d, plain, countText(plain));
}

/** The current state with cards and links that exist only in memory (the blocks read them from the state). */
function withCards(sceneId: string): AppState {
  return {
    ...getState(),
    entities: {
      c1: card("c1", "postac", "Mira", { charakter: "x".repeat(350), pseudonimy: "Mirka" }),
      c2: card("c2", "postac", "Olek", { charakter: "chytry" }, { deletedAt: 1 }),
      c3: card("c3", "postac", "Bez cech"),
    },
    links: {
      l1: link("l1", sceneId, "c1", "scena-postac"),
      l2: link("l2", sceneId, "c2", "scena-postac"),
      l3: link("l3", sceneId, "c3", "scena-postac"),
    },
  };
}

describe("scenePlainText", () => {
  test("the saved document's blocks, mentions by the card's current name; empty without a text", async () => {
    const { first, second } = await twoScenes();
    await saveDoc(first, doc(p(t("Wchodzi "), mention("c1", "Stara nazwa"), t(".")), p(t("Noc."))), "");
    const state = withCards(first);
    expect(await scenePlainText(first, state)).toBe("Wchodzi Mira.\n\nNoc.");
    expect(await scenePlainText(second, state)).toBe("");
  });

  test("a stored text that cannot be read fails with its message as an ordinary error", async () => {
    const { first } = await twoScenes();
    await host.exec([{ sql: "INSERT INTO scene_text (scene_id, doc, updated_at) VALUES (?, '{zepsute', 1)", params: [first] }]);
    const error = await scenePlainText(first).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(BrokenDocError);
    expect(await rejection(scenePlainText(first))).toBe(
      "Zapisanego tekstu nie da się otworzyć w edytorze (zapis nie jest poprawnym dokumentem JSON).",
    );
  });
});

describe("draftContext", () => {
  test("background, notes on live characters, the end of the previous scene and the style block", async () => {
    const { first, second } = await twoScenes();
    const previous = "Początek. " + "a".repeat(1198) + "😀" + "koniec.";
    await saveDoc(first, doc(p(t(previous))), previous);
    const state = withCards(second);
    const context = await draftContext(second, "Styl autora:\nkrótko", state);
    expect(context.split("\n\n")).toEqual([
      sceneBackground(second, state),
      `O postaci Mira: charakter: ${"x".repeat(300)}; przydomki: Mirka`,
      "Koniec poprzedniej sceny (dla ciągłości):\n…" + previous.slice(-1200),
      "Styl autora:\nkrótko",
    ]);
    expect(context).not.toContain("Olek");
    expect(context).not.toContain("O postaci Bez cech");
  });

  test("the last 1200 characters of the previous scene never start inside an emoji", async () => {
    const { first, second } = await twoScenes();
    const previous = "😀" + "b".repeat(1199);
    await saveDoc(first, doc(p(t(previous))), previous);
    const context = await draftContext(second, "", getState());
    expect(context.endsWith("(dla ciągłości):\n…" + "b".repeat(1199))).toBe(true);
  });

  test("the first scene has no end of a previous scene; a blank previous scene gives none either", async () => {
    const { first, second } = await twoScenes();
    await saveDoc(second, doc(p(t("Tekst drugiej."))), "Tekst drugiej.");
    expect(await draftContext(first, "", getState())).toBe(sceneBackground(first, getState()));
    await saveDoc(first, doc(p(t("   "))), "   ");
    expect(await draftContext(second, "", getState())).toBe(sceneBackground(second, getState()));
  });
});

describe("overview and plan outline from the file's summaries", () => {
  test("one summary query per overview; a stored summary wins over the plan text", async () => {
    const { first } = await twoScenes();
    await host.exec([
      {
        sql: "INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, 'Mira staje u bram.', 'h', 1)",
        params: [first],
      },
    ]);
    const query = vi.spyOn(host, "query");
    const overview = await novelOverview();
    expect(query).toHaveBeenCalledTimes(1);
    expect(overview.split("\n").slice(2)).toEqual(["#1 „Brama”, Rozdział 1: Mira staje u bram.", "#2 „Targ”, Rozdział 1: Mira szuka brata."]);

    const outline = await planOutline();
    expect(outline).toContain(`- Scena „Brama” (0 słów, Pomysł) | Streszczenie: Mira staje u bram.`);
    expect(outline).toContain(`- Scena „Targ” (0 słów, Pomysł): Mira szuka brata.`);
  });
});

describe("chatContext with the scene's text", () => {
  test("scope scene sends the text as a fenced block; an empty scene sends the background alone", async () => {
    const { first, second } = await twoScenes();
    await saveDoc(first, doc(p(t("Jeden.")), p(t("Dwa."))), "Jeden.\n\nDwa.");
    expect(await chatContext(first, "scena")).toBe(`Kontekst:\n${sceneBackground(first)}\n\nTekst sceny:\n<<<\nJeden.\n\nDwa.\n>>>`);
    expect(await chatContext(second, "scena")).toBe(`Kontekst:\n${sceneBackground(second)}`);
  });
});
