import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState } from "./app_state";
import { UNREADABLE_KEPT, createCard } from "./cards";
import { createLink, deleteLink, linkMention, setLinkLabel } from "./links";
import { emptyNovel, expectCardsMatchFile, withRows } from "../test/card_fixture";
import { rejection, useTestHost } from "../test/harness";

useTestHost();

describe("links", () => {
  it("returns an existing link of the same ends and type unchanged, its label included", async () => {
    await emptyNovel();
    const a = await createCard("postac", "t-postac", "Ola");
    const b = await createCard("postac", "t-postac", "Jan");
    const first = await createLink(a, b, "powiazanie", "siostra");
    expect(await createLink(a, b, "powiazanie", "brat")).toBe(first);
    const reverse = await createLink(b, a, "powiazanie", "brat");
    expect(reverse).not.toBe(first);

    expect(getState().links[first]).toEqual({ id: first, fromId: a, toId: b, type: "powiazanie", label: "siostra" });
    expect(await host.query("SELECT attrs FROM link WHERE id = ?", [first])).toEqual([{ attrs: '{"label":"siostra"}' }]);
    await expectCardsMatchFile();
  });

  it("rewrites the attributes as the label alone, and deletes", async () => {
    await emptyNovel();
    await withRows(`INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES ('L', 'A', 'B', 'powiazanie', '{"label":"x","kolor":1}', 1);`);
    await setLinkLabel("L", "przyjaciel");
    expect(await host.query("SELECT attrs FROM link WHERE id = 'L'")).toEqual([{ attrs: '{"label":"przyjaciel"}' }]);
    expect(getState().links.L!.label).toBe("przyjaciel");
    await deleteLink("L");
    expect(getState().links).toEqual({});
    await expectCardsMatchFile();
  });

  it("does not write over attributes it could not read", async () => {
    await emptyNovel();
    await withRows(`INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES ('L', 'A', 'B', 'powiazanie', '[', 1);`);
    expect(await rejection(setLinkLabel("L", "x"))).toBe(UNREADABLE_KEPT);
    expect(await host.query("SELECT attrs FROM link WHERE id = 'L'")).toEqual([{ attrs: "[" }]);
  });

  it("links a scene to the characters and places mentioned in it", async () => {
    await emptyNovel();
    const cases: [string, string | null, string | null][] = [
      ["postac", "t-postac", "scena-postac"],
      ["swiat", "t-lokacja", "scena-miejsce"],
      ["swiat", "t-przedmiot", null],
      ["notatka", "t-notatka", null],
    ];
    for (const [kind, template, type] of cases) {
      const card = await createCard(kind, template, kind);
      const id = await linkMention("S", card);
      expect(id === null ? null : getState().links[id]).toEqual(
        type === null ? null : { id, fromId: "S", toId: card, type, label: "" },
      );
    }
    expect(Object.keys(getState().links)).toHaveLength(2);
  });
});
