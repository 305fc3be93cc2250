import { afterEach, describe, expect, it } from "vitest";
import { host } from "../host/api";
import { doc, mention, p, t } from "../doc/test_docs";
import { plainText } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { getState } from "./app_state";
import { createCard, restoreCard, saveCardBody, setCardValue, trashCard, updateCard } from "./cards";
import { CHARACTER_TEMPLATE, PLACE_TEMPLATE } from "./card_kinds";
import { notePlainTextChanged } from "./plain_text_changes";
import { discardPendingSaves } from "./save_queue";
import { restoreRevision, saveSceneDoc, saveSceneText, listRevisions } from "./scene_text";
import { currentSearchDocuments, resetSearchIndex, searchIndexReady, startSearchIndex } from "./search_index";
import { searchDocuments } from "./search_match";
import { createNovel } from "./session";
import { createNode, moveNode, trashNode, updateNode, updateScenePlan } from "./tree_ops";
import { useTestHost } from "../test/harness";

useTestHost();

afterEach(() => {
  discardPendingSaves();
  resetSearchIndex();
});

async function novel(): Promise<{ chapterId: string; sceneId: string }> {
  await createNovel("Noc");
  const sceneId = getState().selectedId!;
  return { chapterId: getState().nodes[sceneId]!.parentId!, sceneId };
}

async function saveText(sceneId: string, text: string): Promise<void> {
  await saveSceneText(sceneId, doc(p(t(text))), text, countText(text));
}

/** What a query finds once the index is current: each hit's title, count and matched stretches. */
async function find(query: string): Promise<[string, number, string[]][]> {
  await searchIndexReady();
  return searchDocuments(currentSearchDocuments(), query).map((h) => [h.document.title, h.count, h.snippets.map((s) => s.label + ":" + s.match)]);
}

describe("search documents", () => {
  it("are the scenes in reading order with text and plan, then the cards with fields, description and tags", async () => {
    const { chapterId, sceneId } = await novel();
    await updateNode(chapterId, { title: "Rozdział o mieście" });
    await updateNode(sceneId, { title: "Łódź nocą", summary: "Powrót" });
    await updateScenePlan(sceneId, { goal: "Dotrzeć do Łodzi", timeLabel: "zima" });
    const first = await createNode("scene", chapterId);
    await moveNode(first, sceneId, "before");
    await saveText(sceneId, "Łodzi, Łódź i LODZ.");
    const anna = await createCard("postac", CHARACTER_TEMPLATE, "Anna");
    await setCardValue(anna, "biografia", "Urodzony w Łodzi.");
    await updateCard(anna, { tags: ["miasto", "rodzina"] });
    await saveCardBody(anna, doc(p(t("Lubi Łódź."))), "Lubi Łódź.");
    const place = await createCard("swiat", PLACE_TEMPLATE, "Piotrkowska");
    const note = await createCard("notatka", null, "", "Pomysły");

    await searchIndexReady();
    const docs = currentSearchDocuments();
    const placeCategory = getState().templates[PLACE_TEMPLATE]!.name;
    expect(docs.map((d) => [d.group, d.title, d.where, d.parts.map((x) => [x.label, x.text])])).toEqual([
      ["Sceny", "Scena bez tytułu", "Rozdział o mieście", []],
      ["Sceny", "Łódź nocą", "Rozdział o mieście", [["", "Łodzi, Łódź i LODZ."], ["Plan", "Powrót · Dotrzeć do Łodzi · zima"]]],
      ["Postacie", "Anna", "Postać", [["Biografia", "Urodzony w Łodzi."], ["Opis", "Lubi Łódź."], ["Tagi", "#miasto #rodzina"]]],
      ["Świat", "Piotrkowska", placeCategory, []],
      ["Notatki", "Notatka bez tytułu", "Pomysły", []],
    ]);
    expect(docs.map((d) => d.target)).toEqual([
      { kind: "scene", id: first },
      { kind: "scene", id: sceneId },
      { kind: "card", id: anna },
      { kind: "card", id: place },
      { kind: "card", id: note },
    ]);
    expect(await find("lodz")).toEqual([
      ["Łódź nocą", 5, [":Łodz", ":Łódź", ":LODZ"]],
      ["Anna", 2, ["Biografia:Łodz", "Opis:Łódź"]],
    ]);
  });

  it("leave out what is in the trash and take it back when it is restored", async () => {
    const { sceneId } = await novel();
    await saveText(sceneId, "Słońce nad Łodzią.");
    const anna = await createCard("postac", CHARACTER_TEMPLATE, "Anna z Łodzi");
    await searchIndexReady();
    await trashNode(sceneId);
    await trashCard(anna);
    expect(await find("lodz")).toEqual([]);
    await restoreCard(anna);
    expect(await find("lodz")).toEqual([["Anna z Łodzi", 1, []]]);
  });
});

describe("the index kept current", () => {
  it("finds what a scene save or a description save wrote after the index was read, and no longer the old text", async () => {
    const { sceneId } = await novel();
    await saveText(sceneId, "Stary tekst.");
    const anna = await createCard("postac", CHARACTER_TEMPLATE, "Anna");
    startSearchIndex();
    expect(await find("stary")).toEqual([["Scena bez tytułu", 1, [":Stary"]]]);

    await saveText(sceneId, "Nowy tekst o żurawiach.");
    await saveCardBody(anna, doc(p(t("Lubi żurawie."))), "Lubi żurawie.");
    expect(await find("stary")).toEqual([]);
    expect(await find("zuraw")).toEqual([
      ["Scena bez tytułu", 1, [":żuraw"]],
      ["Anna", 1, ["Opis:żuraw"]],
    ]);
  });

  it("follows a restored revision", async () => {
    const { sceneId } = await novel();
    await saveText(sceneId, "Pierwsza wersja z jaskółką.");
    const [revision] = await listRevisions(sceneId);
    await saveText(sceneId, "Druga wersja.");
    expect(await find("jaskolk")).toEqual([]);
    await restoreRevision(sceneId, revision!.id);
    expect(await find("jaskolk")).toEqual([["Scena bez tytułu", 1, [":jaskółk"]]]);
  });

  it("shows a renamed card's new name in the scenes that mention it, leaving the stored text as it was", async () => {
    const { sceneId } = await novel();
    const marta = await createCard("postac", CHARACTER_TEMPLATE, "Marta");
    await saveSceneDoc(sceneId, doc(p(t("Wtedy "), mention(marta, "Marta"), t(" weszła."))));
    expect(await find("marta")).toEqual([
      ["Scena bez tytułu", 1, [":Marta"]],
      ["Marta", 1, []],
    ]);
    await updateCard(marta, { name: "Zofia" });
    expect(await find("marta")).toEqual([]);
    expect(await find("zofia weszla")).toEqual([["Scena bez tytułu", 1, [":Zofia weszła"]]]);
    const [stored] = await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId]);
    expect(stored!.plain).toBe("Wtedy Marta weszła.");
  });

  it("takes mentions' current names when first read, and reads again the texts a later writer names", async () => {
    const { sceneId } = await novel();
    const marta = await createCard("postac", CHARACTER_TEMPLATE, "Marta");
    const written = doc(p(mention(marta, "Marta"), t(" i kot")));
    await saveSceneDoc(sceneId, written);
    await updateCard(marta, { name: "Zofia" });
    expect(await find("zofia i kot")).toEqual([["Scena bez tytułu", 1, [":Zofia i kot"]]]);

    // A writer outside the scene save (a replace over the whole book, say) writes the table and says so.
    const replaced = doc(p(t("Pies")));
    await host.exec([
      { sql: "UPDATE scene_text SET doc = ?, plain = ? WHERE scene_id = ?", params: [JSON.stringify(replaced), plainText(replaced), sceneId] },
    ]);
    notePlainTextChanged(sceneId);
    expect(await find("kot")).toEqual([]);
    expect(await find("pies")).toEqual([["Scena bez tytułu", 1, [":Pies"]]]);
  });

  it("is dropped when another project is opened", async () => {
    const { sceneId } = await novel();
    await saveText(sceneId, "Tylko w pierwszej powieści.");
    expect(await find("pierwszej")).toHaveLength(1);
    await novel();
    expect(await find("pierwszej")).toEqual([]);
  });
});
