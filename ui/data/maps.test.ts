import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { host } from "../host/api";
import { getState } from "./app_state";
import { createCard, purgeCard, trashCard } from "./cards";
import {
  SHOWN_MAP_KEY,
  addMarker,
  clampFraction,
  createMap,
  deleteMap,
  deleteMarker,
  listMapNames,
  listMaps,
  listMarkers,
  mapToShow,
  moveMarker,
  readMapImage,
  rememberShownMap,
  renameMap,
} from "./maps";
import { markerLook, placeOptions } from "./map_places";
import type { Card, Template } from "./records";
import { emptyNovel } from "../test/card_fixture";
import { useTestHost } from "../test/harness";

const current = useTestHost();

const T0 = new Date(2026, 4, 2, 9, 0, 0).getTime();
const PIC = (n: number) => `data:image/jpeg;base64,${"QUFB".repeat(n)}`;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

const xy = async (mapId: string) => (await listMarkers(mapId)).map((m) => [m.entityId, m.x, m.y]);

describe("maps in the project file", () => {
  test("listed by creation time with names only for the choice; the picture read for one map", async () => {
    await emptyNovel();
    vi.setSystemTime(T0 + 2000);
    const later = await createMap("Północ", PIC(3));
    vi.setSystemTime(T0);
    const first = await createMap("Stolica", PIC(1));
    vi.setSystemTime(T0 + 1000);
    const middle = await createMap("Wyspy", PIC(2));

    expect(await listMapNames()).toEqual([
      { id: first, name: "Stolica" },
      { id: middle, name: "Wyspy" },
      { id: later, name: "Północ" },
    ]);
    expect((await listMaps()).map((m) => [m.name, m.image])).toEqual([
      ["Stolica", PIC(1)],
      ["Wyspy", PIC(2)],
      ["Północ", PIC(3)],
    ]);
    expect(await readMapImage(middle)).toBe(PIC(2));
    expect(await readMapImage("nie-ma")).toBeNull();
    expect(await host.query("SELECT created_at FROM world_map WHERE id = ?", [first])).toEqual([{ created_at: T0 }]);
  });

  test("renaming keeps the picture and the markers", async () => {
    await emptyNovel();
    const id = await createMap("Szkic", PIC(1));
    await addMarker(id, "karta", 0.5, 0.5);
    await renameMap(id, "Kontynent");
    expect(await listMaps()).toEqual([{ id, name: "Kontynent", image: PIC(1) }]);
    expect(await xy(id)).toEqual([["karta", 0.5, 0.5]]);
  });

  test("deleting a map removes its own markers only, and the cards stay", async () => {
    await emptyNovel();
    const card = await createCard("swiat", "t-lokacja", "Gród");
    const gone = await createMap("Stara", PIC(1));
    const kept = await createMap("Nowa", PIC(2));
    await addMarker(gone, card, 0.1, 0.2);
    await addMarker(gone, card, 0.3, 0.4);
    await addMarker(kept, card, 0.7, 0.8);

    await deleteMap(gone);
    expect(await listMapNames()).toEqual([{ id: kept, name: "Nowa" }]);
    expect(await host.query("SELECT map_id, x, y FROM map_marker")).toEqual([{ map_id: kept, x: 0.7, y: 0.8 }]);
    expect(await host.query("SELECT name FROM entity WHERE id = ?", [card])).toEqual([{ name: "Gród" }]);
  });

  test("a failed write stores nothing and says why", async () => {
    await emptyNovel();
    await expect(addMarker("brak-mapy", "karta", 0.5, 0.5)).rejects.toMatch(/FOREIGN KEY/);
    expect(await host.query("SELECT COUNT(*) AS n FROM map_marker")).toEqual([{ n: 0 }]);
    await host.closeProject();
    await expect(createMap("Mapa", PIC(1))).rejects.toBe("Żaden projekt nie jest otwarty");
  });
});

describe("markers", () => {
  test("added, moved and deleted, positions kept inside the picture", async () => {
    await emptyNovel();
    const map = await createMap("Mapa", PIC(1));
    const a = await addMarker(map, "a", 1, 0);
    const b = await addMarker(map, "b", 1.4, -0.2);
    expect(await xy(map)).toEqual([
      ["a", 1, 0],
      ["b", 1, 0],
    ]);
    await moveMarker(b, 0.25, 2);
    expect(await xy(map)).toEqual([
      ["a", 1, 0],
      ["b", 0.25, 1],
    ]);
    await deleteMarker(a);
    expect((await listMarkers(map)).map((m) => m.id)).toEqual([b]);
  });

  test("a card deleted for ever or trashed leaves its marker, shown as gone", async () => {
    await emptyNovel();
    const map = await createMap("Mapa", PIC(1));
    const kept = await createCard("swiat", "t-lokacja", "Port");
    const trashed = await createCard("swiat", "t-lokacja", "Wieża");
    const purged = await createCard("swiat", "t-lokacja", "Most");
    for (const card of [kept, trashed, purged]) await addMarker(map, card, 0.5, 0.5);
    await trashCard(trashed);
    await purgeCard(purged);

    const looks = (await listMarkers(map)).map((m) => markerLook(m.entityId, getState().entities));
    expect(looks).toEqual([
      { name: "Port", gone: false },
      { name: "Wieża", gone: true },
      { name: "(usunięte)", gone: true },
    ]);
  });

  test.each([
    [0.5, 0.5],
    [-0.01, 0],
    [1.5, 1],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("clampFraction(%s) = %s", (value, expected) => {
    expect(clampFraction(value)).toBe(expected);
  });
});

describe("the map shown", () => {
  const maps = [
    { id: "A", name: "Pierwsza" },
    { id: "B", name: "Druga" },
  ];
  test.each([
    ["the remembered one of this project", "B", "B"],
    ["the first when the remembered one is another project's", "Z", "A"],
    ["the first when none is remembered", null, "A"],
  ])("%s", (_name, remembered, expected) => {
    expect(mapToShow(maps, remembered)).toBe(expected);
  });

  test("none without maps; remembered under one key for all projects", () => {
    expect(mapToShow([], "A")).toBeNull();
    rememberShownMap("B");
    expect(current().local.getItem(SHOWN_MAP_KEY)).toBe("B");
    expect(mapToShow(maps)).toBe("B");
  });
});

describe("places offered for a marker", () => {
  const card = (id: string, name: string, templateId: string | null, extra: Partial<Card> = {}): Card => ({
    id,
    kind: "swiat",
    name,
    values: {},
    extra: [],
    templateId,
    tags: [],
    folder: "",
    sortKey: "a0",
    deletedAt: null,
    ...extra,
  });
  const template = (id: string, name: string): Template => ({ id, kind: "swiat", name, fields: [], sortKey: "a0" });

  test("locations first, then the rest, each by Polish collation; trashed and other kinds left out", () => {
    const entities = Object.fromEntries(
      [
        card("1", "Zamek", "t-lokacja"),
        card("2", "Łąka", "t-lokacja"),
        card("3", "Las", "t-lokacja"),
        card("4", "Akademia", "t-frakcja"),
        card("5", "Ćma", null),
        card("6", "Bagno", "t-lokacja", { deletedAt: 5 }),
        card("7", "Ala", "t-postac", { kind: "postac" }),
        card("8", "", "t-lokacja"),
        card("9", "Ślad", "usunieta-kategoria"),
      ].map((c) => [c.id, c]),
    );
    const templates = { "t-lokacja": template("t-lokacja", "Miejsca"), "t-frakcja": template("t-frakcja", "Frakcje") };
    expect(placeOptions(entities, templates).map((o) => `${o.label} · ${o.hint}`)).toEqual([
      "Bez nazwy · Miejsca",
      "Las · Miejsca",
      "Łąka · Miejsca",
      "Zamek · Miejsca",
      "Akademia · Frakcje",
      "Ćma · Bez kategorii",
      "Ślad · Bez kategorii",
    ]);
  });
});
