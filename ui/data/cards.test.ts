import { afterEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import {
  CARD_MISSING,
  PROJECT_CHANGED,
  UNREADABLE_KEPT,
  createCard,
  loadCardBody,
  openCard,
  purgeCard,
  restoreCard,
  scheduleCardBodySave,
  selectCard,
  setCardValue,
  trashCard,
  trashedCards,
  updateCard,
} from "./cards";
import { cardPurgeConfirmation, cardTrashConfirmation } from "./card_confirm";
import { createLink } from "./links";
import { discardPendingSaves, flushAll, isSavePending, scheduleSave } from "./save_queue";
import { emptyNovel, entityRow, expectCardsMatchFile, withRows } from "../test/card_fixture";
import { rejection, useTestHost } from "../test/harness";
import { doc, p, t } from "../doc/test_docs";
import { BrokenDocError } from "../doc/stored_doc";

useTestHost();
afterEach(() => {
  discardPendingSaves();
  vi.restoreAllMocks();
});

const clockAt = (time: number) => vi.spyOn(Date, "now").mockReturnValue(time);

describe("creating cards", () => {
  it("writes the card and keys it after every card of its kind, trashed ones included", async () => {
    await emptyNovel();
    const a = await createCard("postac", "t-postac", "Ola");
    const b = await createCard("postac", "t-postac");
    const note = await createCard("notatka", "t-notatka", "", "Pomysły");
    await trashCard(b);
    const c = await createCard("postac", "t-postac", "Jan");

    const { entities } = getState();
    expect(entities[a]!.sortKey < entities[b]!.sortKey).toBe(true);
    expect(entities[b]!.sortKey < entities[c]!.sortKey).toBe(true);
    expect(entities[note]).toMatchObject({ kind: "notatka", folder: "Pomysły", sortKey: "a0", name: "" });
    expect(entities[c]).toMatchObject({ name: "Jan", values: {}, extra: [], tags: [], templateId: "t-postac", deletedAt: null });
    const row = await entityRow(c);
    expect(row).toMatchObject({ fields: '{"values":{},"extra":[]}', tags: "[]", body: null });
    expect(row!.created_at).toBe(row!.updated_at);
    await expectCardsMatchFile();
  });
});

describe("updating cards", () => {
  it("queues quick edits of one card so that none overwrites another", async () => {
    await emptyNovel();
    const id = await createCard("postac", "t-postac", "Ola");
    await Promise.all([
      setCardValue(id, "rola", "bohaterka"),
      setCardValue(id, "status", "żyje"),
      updateCard(id, { tags: ["główna"] }),
      updateCard(id, (card) => ({ name: card.name + " Nowak", values: { ...card.values, wyglad: "wysoka" } })),
    ]);
    expect(getState().entities[id]).toMatchObject({
      name: "Ola Nowak",
      values: { rola: "bohaterka", status: "żyje", wyglad: "wysoka" },
      tags: ["główna"],
    });
    await expectCardsMatchFile();
  });

  it("writes every column of the card and its change time", async () => {
    await emptyNovel();
    const id = await createCard("swiat", "t-lokacja", "Port");
    clockAt(5000);
    await updateCard(id, {
      name: "Stary port",
      templateId: "t-historia",
      folder: "x",
      extra: [{ id: "w-00000001", label: "Zapach", type: "long" }],
      values: { "w-00000001": "ryby" },
    });
    expect(await entityRow(id)).toMatchObject({
      name: "Stary port",
      template_id: "t-historia",
      folder: "x",
      fields: '{"values":{"w-00000001":"ryby"},"extra":[{"id":"w-00000001","label":"Zapach","type":"long"}]}',
      updated_at: 5000,
    });
  });

  it("refuses an update when another project was opened or the card is gone, and goes on with later ones", async () => {
    const path = await emptyNovel();
    const id = await createCard("postac", "t-postac", "Ola");

    const request = updateCard(id, { name: "Inna" });
    setState({ project: { path: "/inny/projekt.kalamo", name: "Inny" } });
    expect(await rejection(request)).toBe(PROJECT_CHANGED);
    setState({ project: { path, name: "karty" } });

    expect(await rejection(updateCard("BRAK", { name: "x" }))).toBe(CARD_MISSING);

    // A write the database refuses leaves the state as it was, and the next update still runs.
    const failing = updateCard(id, { name: null as unknown as string });
    const next = setCardValue(id, "rola", "kapitan");
    expect(await rejection(failing)).toMatch(/NOT NULL/);
    await next;
    expect(getState().entities[id]).toMatchObject({ name: "Ola", values: { rola: "kapitan" } });
    await expectCardsMatchFile();
  });

  it("never writes over fields or tags that could not be read", async () => {
    await emptyNovel();
    await withRows(
      `INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, created_at, updated_at)
       VALUES ('E', 'postac', 'Ola', '{"values":', 't-postac', 'nie lista', 'a0', 1, 1);`,
    );
    await updateCard("E", { name: "Ola N." });
    expect(await entityRow("E")).toMatchObject({ name: "Ola N.", fields: '{"values":', tags: "nie lista" });
    expect(await rejection(setCardValue("E", "rola", "x"))).toBe(UNREADABLE_KEPT);
    expect(await rejection(updateCard("E", { tags: ["a"] }))).toBe(UNREADABLE_KEPT);
    expect(await entityRow("E")).toMatchObject({ name: "Ola N.", fields: '{"values":', tags: "nie lista" });
    expect(getState().entities.E).toMatchObject({ name: "Ola N.", values: {}, unparsed: { fields: '{"values":' } });
  });
});

describe("the trash", () => {
  it("trashes a card with its links kept, clears its selection, and restores it", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    const port = await createCard("swiat", "t-lokacja", "Port");
    const link = await createLink(ola, port, "powiazanie", "mieszka");
    selectCard("postac", ola);
    selectCard("swiat", port);

    clockAt(1000);
    await trashCard(ola);
    expect(getState().entitySel).toMatchObject({ postac: null, swiat: port });
    expect(getState().entities[ola]!.deletedAt).toBe(1000);
    expect(trashedCards(getState().entities).map((c) => c.id)).toEqual([ola]);
    await expectCardsMatchFile();

    await restoreCard(ola);
    expect(getState().entities[ola]!.deletedAt).toBeNull();
    expect(getState().links[link]).toMatchObject({ fromId: ola, toId: port, label: "mieszka" });
    await expectCardsMatchFile();
  });

  it("purges a card with its links in both directions and leaves map markers", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    const jan = await createCard("postac", "t-postac", "Jan");
    const port = await createCard("swiat", "t-lokacja", "Port");
    await createLink(ola, port, "powiazanie");
    await createLink(jan, ola, "powiazanie");
    const kept = await createLink(jan, port, "powiazanie");
    await host.exec([
      { sql: "INSERT INTO world_map (id, name, image, created_at) VALUES ('M', 'Mapa', '', 1)" },
      { sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) VALUES ('K', 'M', ?, 1, 2)", params: [ola] },
    ]);
    selectCard("postac", ola);

    await purgeCard(ola);
    expect(getState().entities[ola]).toBeUndefined();
    expect(Object.keys(getState().links)).toEqual([kept]);
    expect(getState().entitySel.postac).toBeNull();
    expect(await host.query("SELECT id FROM link WHERE from_id = ? OR to_id = ?", [ola, ola])).toEqual([]);
    expect(await host.query("SELECT entity_id FROM map_marker")).toEqual([{ entity_id: ola }]);
    await expectCardsMatchFile();
  });
});

describe("the description", () => {
  it("is saved through the save queue under the card's key and read back", async () => {
    await emptyNovel();
    const id = await createCard("notatka", "t-notatka");
    expect(await loadCardBody(id)).toBeNull();
    const body = doc(p(t("Pierwsza myśl.")));
    scheduleCardBodySave(
      id,
      () => body,
      () => "Pierwsza myśl.",
    );
    expect(isSavePending("entity:" + id)).toBe(true);
    await flushAll();
    expect(await loadCardBody(id)).toEqual(body);
    expect(await entityRow(id)).toMatchObject({ body_plain: "Pierwsza myśl." });
  });

  it("that the editor cannot read is refused with its stored text kept", async () => {
    await emptyNovel();
    await withRows(
      `INSERT INTO entity (id, kind, name, sort_key, created_at, updated_at, body, body_plain)
       VALUES ('E', 'notatka', '', 'a0', 1, 1, '{"type":"doc","content":[{"type":"tabela"}]}', 'stary tekst');`,
    );
    const error = await loadCardBody("E").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BrokenDocError);
    expect(error).toMatchObject({ raw: '{"type":"doc","content":[{"type":"tabela"}]}', plain: "stary tekst" });
  });
});

describe("selecting and opening cards", () => {
  it.each([
    ["postac", "postacie", "karty"],
    ["swiat", "swiat", "karty"],
    ["notatka", "notatki", "karty"],
    ["watek", "plan", "watki"],
  ])("opens a %s card in view %s", async (kind, view, planMode) => {
    await emptyNovel();
    const id = await createCard(kind, null, "X");
    setState({ showTrash: true, view: "tekst", planMode: "karty" });
    let saved = false;
    scheduleSave("field:test", () => {
      saved = true;
    });
    await openCard(id);
    expect(saved).toBe(true);
    const s = getState();
    expect(s).toMatchObject({ view, showTrash: false, planMode });
    expect(s.entitySel[kind as "postac"]).toBe(id);
  });

  it("does nothing for a card that does not exist", async () => {
    await emptyNovel();
    setState({ view: "tekst" });
    await openCard("BRAK");
    expect(getState().view).toBe("tekst");
  });

  it("selects a card in its kind and leaves the trash", async () => {
    await emptyNovel();
    setState({ showTrash: true });
    selectCard("swiat", "X");
    expect(getState()).toMatchObject({ showTrash: false, entitySel: { postac: null, swiat: "X", notatka: null, watek: null } });
  });
});

describe("the questions before the trash and deleting for ever", () => {
  it("ask in the card's words", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "  Ola ");
    const note = await createCard("notatka", "t-notatka", "");
    const { entities } = getState();

    expect(cardTrashConfirmation(entities[ola]!)).toEqual({
      title: "Przenieść do kosza?",
      text: "Przenieść do kosza: postać „Ola”?\n\nZ kosza (na dole lewego panelu) można ją przywrócić razem z powiązaniami.",
      confirm: "Do kosza",
      cancel: "Anuluj",
    });
    expect(cardPurgeConfirmation(entities[note]!).text).toBe(
      "„Notatka bez tytułu” zostanie usunięte na zawsze. Tego nie da się cofnąć (poza przywróceniem całego projektu z kopii zapasowej).",
    );
  });
});
