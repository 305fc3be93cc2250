import { describe, expect, it } from "vitest";
import { newFieldId, optionsLine, parseOptions, selectChoices, shownFields } from "./card_fields";
import type { Card, Template } from "./records";

const template: Template = {
  id: "t-x",
  kind: "postac",
  name: "Postać",
  fields: [
    { id: "rola", label: "Rola", type: "text" },
    { id: "status", label: "Status", type: "select", options: ["żyje", "nie żyje"] },
  ],
  sortKey: "a0",
};

function card(changes: Partial<Card>): Card {
  return {
    id: "C",
    kind: "postac",
    name: "Ola",
    values: {},
    extra: [],
    templateId: "t-x",
    tags: [],
    folder: "",
    sortKey: "a0",
    deletedAt: null,
    ...changes,
  };
}

const summary = (c: Card, templates: Record<string, Template> = { "t-x": template }) =>
  shownFields(c, templates).map(({ field, origin }) => `${origin}:${field.id}:${field.label}:${field.type}`);

describe("the fields a card shows", () => {
  it("lists template fields, then own fields, then every non-blank value whose field is gone", () => {
    const c = card({
      extra: [{ id: "w-abc", label: "Broń", type: "text" }],
      values: { rola: "", "p-old": "tekst z usuniętego pola", "w-gone": "  ", "w-abc": "miecz", stary: "x" },
    });
    expect(summary(c)).toEqual([
      "template:rola:Rola:text",
      "template:status:Status:select",
      "own:w-abc:Broń:text",
      "orphan:p-old:p-old:long",
      "orphan:stary:stary:long",
    ]);
  });

  it.each([
    ["no template", card({ templateId: null, values: { rola: "kapitan" } })],
    ["a template that no longer exists", card({ templateId: "t-gone", values: { rola: "kapitan" } })],
  ])("with %s every value is an orphan", (_, c) => {
    expect(summary(c)).toEqual(["orphan:rola:rola:long"]);
  });
});

describe("field identifiers and options", () => {
  it("makes p- and w- identifiers of eight lower-case characters", () => {
    expect(newFieldId("template")).toMatch(/^p-[0-9a-z]{8}$/);
    expect(newFieldId("own")).toMatch(/^w-[0-9a-z]{8}$/);
    expect(newFieldId("own")).not.toBe(newFieldId("own"));
  });

  it.each([
    ["żyje, nie żyje", ["żyje", "nie żyje"]],
    ["  a ,, b ,", ["a", "b"]],
    ["", []],
    ["jedno", ["jedno"]],
  ])("splits %j into options", (line, options) => {
    expect(parseOptions(line)).toEqual(options);
  });

  it("joins options with a comma and a space", () => {
    expect(optionsLine(["a", "b c"])).toBe("a, b c");
    expect(optionsLine(undefined)).toBe("");
  });

  it("offers the empty choice, the options and a stored value that is not among them", () => {
    const field = template.fields[1]!;
    expect(selectChoices(field, "")).toEqual(["", "żyje", "nie żyje"]);
    expect(selectChoices(field, "żyje")).toEqual(["", "żyje", "nie żyje"]);
    expect(selectChoices(field, "zaginiona")).toEqual(["", "żyje", "nie żyje", "zaginiona"]);
  });
});
