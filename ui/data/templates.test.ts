import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState } from "./app_state";
import { shownFields } from "./card_fields";
import { UNREADABLE_KEPT, createCard, setCardValue, trashCard } from "./cards";
import { deleteTemplate, newTemplate, saveTemplate, templatesOf } from "./templates";
import { emptyNovel, expectCardsMatchFile, withRows } from "../test/card_fixture";
import { rejection, useTestHost } from "../test/harness";

useTestHost();

describe("templates", () => {
  it("lists a kind's templates in key order", async () => {
    await emptyNovel();
    expect(templatesOf("swiat").map((t) => t.name)).toEqual([
      "Lokacje",
      "Organizacje i frakcje",
      "Historia i wydarzenia",
      "Magia i technologia",
      "Kultury i religie",
      "Przedmioty",
    ]);
    expect(templatesOf("postac").map((t) => t.id)).toEqual(["t-postac"]);
  });

  it("saves a new template after the last of its kind, then updates it without ever changing its kind", async () => {
    await emptyNovel();
    const made = newTemplate("swiat", "Nowa kategoria");
    expect(made).toMatchObject({ kind: "swiat", fields: [] });
    expect(made.sortKey > "a5").toBe(true);
    await saveTemplate(made);
    expect(templatesOf("swiat").at(-1)!.id).toBe(made.id);

    await saveTemplate({ ...made, kind: "postac", name: "Statki", fields: [{ id: "p-1", label: "Bandera", type: "text" }] });
    expect(getState().templates[made.id]).toMatchObject({ kind: "swiat", name: "Statki", fields: [{ id: "p-1" }] });
    expect(await host.query("SELECT kind, name, fields FROM template WHERE id = ?", [made.id])).toEqual([
      { kind: "swiat", name: "Statki", fields: '[{"id":"p-1","label":"Bandera","type":"text"}]' },
    ]);
    await expectCardsMatchFile();
  });

  it("refuses to delete a template that a card uses, even one in the trash", async () => {
    await emptyNovel();
    const unused = newTemplate("swiat", "Pusta");
    await saveTemplate(unused);
    const used = newTemplate("swiat", "Zajęta");
    await saveTemplate(used);
    const card = await createCard("swiat", used.id, "Wrak");
    await trashCard(card);

    expect(await deleteTemplate(used.id)).toBe(false);
    expect(await deleteTemplate(unused.id)).toBe(true);
    expect(Object.keys(getState().templates)).toContain(used.id);
    expect(Object.keys(getState().templates)).not.toContain(unused.id);
    await expectCardsMatchFile();
  });

  it("keeps what was typed in a field removed from the template, as an orphan in the card and in the file", async () => {
    await emptyNovel();
    const id = await createCard("postac", "t-postac", "Ola");
    await setCardValue(id, "leki", "boi się wody");
    const template = getState().templates["t-postac"]!;
    await saveTemplate({ ...template, fields: template.fields.filter((f) => f.id !== "leki") });

    const orphans = shownFields(getState().entities[id]!, getState().templates).filter((f) => f.origin === "orphan");
    expect(orphans.map((f) => f.field)).toEqual([{ id: "leki", label: "leki", type: "long" }]);
    const [row] = await host.query("SELECT fields FROM entity WHERE id = ?", [id]);
    expect(JSON.parse(String(row!.fields)).values).toEqual({ leki: "boi się wody" });
  });

  it("keeps fields it could not read: renames only, and refuses to give the template fields", async () => {
    await emptyNovel();
    await withRows(`UPDATE template SET fields = 'nie json' WHERE id = 't-system';`);
    const stored = getState().templates["t-system"]!;
    await saveTemplate({ ...stored, name: "Magia" });
    expect(await rejection(saveTemplate({ ...stored, fields: [{ id: "p-1", label: "x", type: "text" }] }))).toBe(UNREADABLE_KEPT);
    expect(await host.query("SELECT name, fields FROM template WHERE id = 't-system'")).toEqual([{ name: "Magia", fields: "nie json" }]);
    expect(getState().templates["t-system"]).toMatchObject({ name: "Magia", unparsed: { fields: "nie json" } });
  });
});
