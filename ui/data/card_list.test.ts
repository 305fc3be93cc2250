import { describe, expect, it } from "vitest";
import { cardGroups, passesFilter, tagChips } from "./card_list";
import type { Card, Template } from "./records";

function card(id: string, kind: string, changes: Partial<Card> = {}): Card {
  return { id, kind, name: id, values: {}, extra: [], templateId: null, tags: [], folder: "", sortKey: "a0", deletedAt: null, ...changes };
}
const byId = <T extends { id: string }>(list: T[]) => Object.fromEntries(list.map((x) => [x.id, x]));
const template = (id: string, name: string, sortKey: string, kind = "swiat"): Template => ({ id, kind, name, fields: [], sortKey });
const templates = byId([template("t-b", "Organizacje", "a1"), template("t-a", "Lokacje", "a0"), template("t-p", "Postać", "a0", "postac")]);
const summary = (groups: ReturnType<typeof cardGroups>) =>
  groups.map((g) => `${g.showHeader ? g.title : "-"}: ${g.cards.map((c) => c.name || "∅").join(", ")}`);

describe("the card filter", () => {
  it.each([
    ["", null, true],
    ["łodz", null, true], // folded: diacritics and letter case do not matter
    ["LÓDŹ", null, true],
    ["wrog", null, true], // a tag holds it
    ["port", null, false],
    ["", "wróg", true],
    ["", "wrog", false], // a chip filters on the exact tag
    ["łódź", "przyjaciel", false],
  ])("filter %j with tag %j passes: %s", (filter, tag, passes) => {
    expect(passesFilter(card("X", "swiat", { name: "Łódź Kapitana", tags: ["wróg", "morze"] }), filter, tag)).toBe(passes);
  });

  it("offers one chip per tag in Polish order", () => {
    const cards = [card("A", "postac", { tags: ["żona", "brat"] }), card("B", "postac", { tags: ["ćma", "brat", "Zorza"] })];
    expect(tagChips(cards)).toEqual(["brat", "ćma", "Zorza", "żona"]);
  });
});

describe("the groups of the card list", () => {
  it("groups world elements by category in template order, then those without one", () => {
    const entities = byId([
      card("1", "swiat", { name: "Żuraw", templateId: "t-a" }),
      card("2", "swiat", { name: "Apteka", templateId: "t-a" }),
      card("3", "swiat", { name: "Cech", templateId: "t-gone" }),
      card("4", "swiat", { name: "Ćma", templateId: null }),
      card("5", "swiat", { name: "Arsenał", templateId: "t-a", deletedAt: 9 }),
      card("6", "postac", { name: "Ola", templateId: "t-a" }),
    ]);
    expect(summary(cardGroups("swiat", entities, templates, "", null))).toEqual([
      "Lokacje: Apteka, Żuraw",
      "Organizacje: ",
      "Bez kategorii: Cech, Ćma",
    ]);
    expect(summary(cardGroups("swiat", byId([card("1", "swiat", { templateId: "t-a" })]), templates, "", null))).toEqual([
      "Lokacje: 1",
      "Organizacje: ",
    ]);
  });

  it("groups notes by folder, the empty folder first, and hides the header of a lone empty folder", () => {
    const entities = byId([
      card("1", "notatka", { name: "b", folder: "Ścinki" }),
      card("2", "notatka", { name: "", folder: "" }),
      card("3", "notatka", { name: "a", folder: "Dialogi" }),
      card("4", "notatka", { name: "c", folder: "sceny" }),
    ]);
    expect(summary(cardGroups("notatka", entities, templates, "", null))).toEqual([
      "Bez folderu: ∅",
      "Dialogi: a",
      "sceny: c",
      "Ścinki: b",
    ]);
    expect(summary(cardGroups("notatka", byId([card("2", "notatka", { name: "x" })]), templates, "", null))).toEqual(["-: x"]);
  });

  it("lists characters in one untitled group by display name, blank names as „Bez nazwy”", () => {
    const entities = byId([card("1", "postac", { name: "Zofia" }), card("2", "postac", { name: " " }), card("3", "postac", { name: "Adam" })]);
    const [group] = cardGroups("postac", entities, templates, "", null);
    expect(group!.title).toBeNull();
    expect(group!.cards.map((c) => c.id)).toEqual(["3", "2", "1"]);
  });

  it("keeps Polish order while filtering, and follows a rename or a card moved to the trash in the next state", () => {
    const first = byId([
      card("1", "postac", { name: "Żaneta" }),
      card("2", "postac", { name: "Zenon" }),
      card("3", "postac", { name: "Łucja" }),
      card("4", "postac", { name: "Lech" }),
      card("5", "swiat", { name: "Lwów" }),
    ]);
    const names = (entities: typeof first, filter: string) => cardGroups("postac", entities, templates, filter, null)[0]!.cards.map((c) => c.name);
    expect(names(first, "")).toEqual(["Lech", "Łucja", "Zenon", "Żaneta"]);
    expect(names(first, "e")).toEqual(["Lech", "Zenon", "Żaneta"]);
    // The state is replaced on every change: the new one is sorted afresh, the old one keeps its order.
    const next = { ...first, "4": card("4", "postac", { name: "Ziemowit" }), "2": card("2", "postac", { name: "Zenon", deletedAt: 9 }) };
    expect(names(next, "")).toEqual(["Łucja", "Ziemowit", "Żaneta"]);
    expect(names(first, "")).toEqual(["Lech", "Łucja", "Zenon", "Żaneta"]);
  });
});
