import { describe, expect, it, test } from "vitest";
import { host } from "../host/api";
import { getState } from "./app_state";
import { bumpProjectToken } from "./project_token";
import { loadCards, loadPlot } from "./load_project";
import {
  BUILTIN_STRUCTURES,
  addBeat,
  beatsOf,
  createStructure,
  deleteBeat,
  deleteStructure,
  moveBeat,
  renameStructure,
  structuresInOrder,
  updateBeat,
} from "./plot";
import { beat, byId, structure } from "../test/story_fixture";
import { emptyNovel, withRows } from "../test/card_fixture";
import { rejection, useTestHost } from "../test/harness";

test("beatsOf gives the structure's beats by key, byte order, ties by id", () => {
  const beats = byId([
    beat("b3", "S", "Trzeci", "a2"),
    beat("x1", "T", "Obcy", "a0"),
    beat("b1", "S", "Pierwszy", "Zz"), // upper case sorts before lower case
    beat("b2b", "S", "Drugi (b)", "a0"),
    beat("b2a", "S", "Drugi (a)", "a0"),
  ]);
  expect(beatsOf("S", beats).map((b) => b.id)).toEqual(["b1", "b2a", "b2b", "b3"]);
  expect(beatsOf("T", beats).map((b) => b.id)).toEqual(["x1"]);
  expect(beatsOf("none", beats)).toEqual([]);
});

test("schemes are listed in the order they were made, ties by id", () => {
  const structures = byId([
    { ...structure("B", "Drugi"), createdAt: 5 },
    { ...structure("C", "Trzeci"), createdAt: 9 },
    { ...structure("A", "Pierwszy"), createdAt: 5 },
    { ...structure("Z", "Najstarszy"), createdAt: 1 },
  ]);
  expect(structuresInOrder(structures).map((s) => s.id)).toEqual(["Z", "A", "B", "C"]);
});

describe("built-in schemes", () => {
  test.each([
    ["trzy-akty", "Struktura trzech aktów", 9, "Ekspozycja", "Rozwiązanie", 0.97],
    ["piec-aktow", "Struktura pięciu aktów", 5, "Akt I — Ekspozycja", "Akt V — Rozwiązanie", 0.85],
    ["freytag", "Piramida Freytaga", 5, "Wprowadzenie", "Rozwiązanie (katastrofa)", 0.9],
    ["podroz-bohatera", "Podróż bohatera", 12, "Zwyczajny świat", "Powrót z eliksirem", 0.97],
    ["save-the-cat", "Save the Cat!", 15, "Obraz otwierający", "Obraz zamykający", 1],
    ["story-circle", "Story Circle", 8, "1. Strefa komfortu", "8. Zmiana", 0.9],
    ["platek-sniegu", "Metoda płatka śniegu", 10, "1. Jedno zdanie", "10. Pierwsza wersja", null],
  ])("%s: %s, %i beats from %s to %s", (key, name, count, first, last, lastPosition) => {
    const s = BUILTIN_STRUCTURES.find((x) => x.key === key)!;
    expect(s.name).toBe(name);
    expect(s.beats).toHaveLength(count);
    expect(s.beats[0]!.title).toBe(first);
    expect(s.beats[count - 1]!.title).toBe(last);
    expect(s.beats[count - 1]!.position).toBe(lastPosition);
    expect(s.beats[0]!.position).toBe(lastPosition === null ? null : 0);
  });

  it("are the seven, in this order, each described, with positions rising within 0–1", () => {
    expect(BUILTIN_STRUCTURES.map((s) => s.key)).toEqual([
      "trzy-akty",
      "piec-aktow",
      "freytag",
      "podroz-bohatera",
      "save-the-cat",
      "story-circle",
      "platek-sniegu",
    ]);
    for (const s of BUILTIN_STRUCTURES) {
      expect(s.description).toMatch(/^\p{Lu}.+\.$/u);
      for (const b of s.beats) expect(b.title && b.description).toBeTruthy();
      const positions = s.beats.map((b) => b.position);
      if (s.key === "platek-sniegu") continue;
      expect(positions.every((p) => p !== null && p >= 0 && p <= 1)).toBe(true);
      expect([...positions].sort((a, b) => a! - b!)).toEqual(positions);
    }
  });

  it("carry the texts as written, typographic quotes and dashes included", () => {
    const cat = BUILTIN_STRUCTURES.find((s) => s.key === "save-the-cat")!;
    expect(cat.beats[10]).toEqual({ title: "Wszystko stracone", description: "Najniższy punkt; często „powiew śmierci”.", position: 0.75 });
    const three = BUILTIN_STRUCTURES.find((s) => s.key === "trzy-akty")!;
    expect(three.beats[2]!.description).toBe("Bohater podejmuje decyzję i wchodzi w konflikt — nie ma już odwrotu. Koniec aktu I.");
    expect(BUILTIN_STRUCTURES.find((s) => s.key === "platek-sniegu")!.description).toBe(
      "Planowanie od jednego zdania do listy scen. To etapy pracy, nie punkty w książce.",
    );
  });
});

describe("scheme and beat operations", () => {
  useTestHost();

  /** The state's schemes, beats and links must be what the file holds. */
  async function expectPlotMatchesFile(): Promise<void> {
    const [plot, cards] = await Promise.all([loadPlot(), loadCards()]);
    const { structures, beats, links } = getState();
    expect(structures).toEqual(plot.structures);
    expect(beats).toEqual(plot.beats);
    expect(links).toEqual(cards.links);
  }

  const titles = (structureId: string) => beatsOf(structureId).map((b) => b.title);
  const keys = (structureId: string) => beatsOf(structureId).map((b) => b.sortKey);
  const linkIds = () => Object.keys(getState().links).sort();

  it("copies a built-in scheme with keys a0… in order, and the positions", async () => {
    await emptyNovel();
    const id = await createStructure("trzy-akty");
    expect(getState().structures[id]).toMatchObject({ id, name: "Struktura trzech aktów", template: "trzy-akty" });
    const beats = beatsOf(id);
    expect(beats.map((b) => b.sortKey)).toEqual(["a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"]);
    expect(beats.map((b) => b.position)).toEqual([0, 0.12, 0.25, 0.37, 0.5, 0.62, 0.75, 0.88, 0.97]);
    expect(beats[1]).toMatchObject({ title: "Wydarzenie inicjujące", description: "Coś burzy porządek i stawia przed bohaterem wyzwanie." });
    expect(new Set(beats.map((b) => b.id)).size).toBe(9);
    await expectPlotMatchesFile();
  });

  it("makes the stages of work without positions, stored as NULL", async () => {
    await emptyNovel();
    const id = await createStructure("platek-sniegu");
    expect(beatsOf(id).map((b) => b.position)).toEqual(Array(10).fill(null));
    expect(await host.query("SELECT COUNT(*) AS n FROM plot_beat WHERE structure_id = ? AND position IS NULL", [id])).toEqual([{ n: 10 }]);
    await expectPlotMatchesFile();
  });

  it("makes the author's own scheme empty, as many times as asked, and takes a given name", async () => {
    await emptyNovel();
    const a = await createStructure("", "Mój schemat");
    const b = await createStructure("", "");
    const c = await createStructure("freytag", "Piramida po mojemu");
    // Schemes made in the same millisecond follow their ids, which are random within it.
    const made = getState().structures;
    const expected = [
      [a, "Mój schemat", ""],
      [b, "Mój schemat", ""],
      [c, "Piramida po mojemu", "freytag"],
    ].sort(([x], [y]) => made[x].createdAt - made[y].createdAt || (x < y ? -1 : 1));
    expect(structuresInOrder().map((s) => [s.id, s.name, s.template])).toEqual(expected);
    expect(beatsOf(a)).toEqual([]);
    expect(titles(c)).toHaveLength(5);
    await expectPlotMatchesFile();
  });

  it("renames a scheme", async () => {
    await emptyNovel();
    const id = await createStructure("story-circle");
    await renameStructure(id, "Krąg Miry");
    expect(getState().structures[id]!.name).toBe("Krąg Miry");
    await expectPlotMatchesFile();
  });

  it("deletes a scheme with its beats and their scene links, and nothing else", async () => {
    await emptyNovel();
    const gone = await createStructure("freytag");
    const kept = await createStructure("piec-aktow");
    const [g1, g2] = beatsOf(gone).map((b) => b.id);
    const [k1] = beatsOf(kept).map((b) => b.id);
    await withRows(`INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES
      ('L1', 'S1', '${g1}', 'scena-punkt', '{}', 1),
      ('L2', 'S2', '${g2}', 'scena-punkt', '{}', 1),
      ('L3', 'S1', '${k1}', 'scena-punkt', '{}', 1),
      ('L4', 'S1', '${g1}', 'scena-postac', '{}', 1),
      ('L5', 'S1', 'P', 'scena-postac', '{}', 1);`);
    await deleteStructure(gone);
    expect(Object.keys(getState().structures)).toEqual([kept]);
    expect(Object.values(getState().beats).every((b) => b.structureId === kept)).toBe(true);
    expect(titles(kept)).toHaveLength(5);
    expect(linkIds()).toEqual(["L3", "L4", "L5"]);
    await expectPlotMatchesFile();
  });

  it("adds beats after a given one, at the end, and into an empty scheme", async () => {
    await emptyNovel();
    const id = await createStructure("");
    const first = await addBeat(id);
    expect(getState().beats[first]).toEqual({ id: first, structureId: id, title: "Nowy punkt", description: "", sortKey: "a0", position: null });
    const last = await addBeat(id);
    await updateBeat(first, { title: "Początek" });
    await updateBeat(last, { title: "Koniec" });
    const middle = await addBeat(id, first);
    await updateBeat(middle, { title: "Środek" });
    expect(titles(id)).toEqual(["Początek", "Środek", "Koniec"]);
    expect(keys(id)[0]! < keys(id)[1]! && keys(id)[1]! < keys(id)[2]!).toBe(true);
    await expectPlotMatchesFile();
  });

  it("rewrites title and description, never the position", async () => {
    await emptyNovel();
    const id = await createStructure("trzy-akty");
    const b = beatsOf(id)[4]!;
    await updateBeat(b.id, { description: "Mira odkrywa prawdę." });
    await updateBeat(b.id, { title: "Zwrot" });
    expect(getState().beats[b.id]).toEqual({ ...b, title: "Zwrot", description: "Mira odkrywa prawdę.", position: 0.5 });
    await expectPlotMatchesFile();
  });

  it("deletes a beat with the scenes' links to it alone", async () => {
    await emptyNovel();
    const id = await createStructure("freytag");
    const [b1, b2] = beatsOf(id).map((b) => b.id);
    await withRows(`INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES
      ('L1', 'S1', '${b1}', 'scena-punkt', '{}', 1),
      ('L2', 'S2', '${b1}', 'scena-punkt', '{}', 1),
      ('L3', 'S1', '${b2}', 'scena-punkt', '{}', 1);`);
    await deleteBeat(b1!);
    expect(titles(id)).toEqual(["Akcja wznosząca", "Punkt kulminacyjny", "Akcja opadająca", "Rozwiązanie (katastrofa)"]);
    expect(linkIds()).toEqual(["L3"]);
    await expectPlotMatchesFile();
  });

  test.each([
    ["the first up", 0, -1, ["A", "B", "C", "D"]],
    ["the last down", 3, 1, ["A", "B", "C", "D"]],
    ["the second up", 1, -1, ["B", "A", "C", "D"]],
    ["the second down", 1, 1, ["A", "C", "B", "D"]],
    ["the last up", 3, -1, ["A", "B", "D", "C"]],
    ["the first down", 0, 1, ["B", "A", "C", "D"]],
  ] as const)("moves %s", async (_, index, direction, order) => {
    await emptyNovel();
    const id = await createStructure("");
    for (const title of ["A", "B", "C", "D"]) await updateBeat(await addBeat(id), { title });
    const before = getState().beats;
    const moved = beatsOf(id)[index]!;
    await moveBeat(moved.id, direction);
    expect(titles(id)).toEqual(order);
    for (const b of Object.values(getState().beats)) {
      // Only the moved beat's key changes, and only when it has somewhere to go.
      const same = b.id !== moved.id || order.join() === "A,B,C,D";
      expect(b.sortKey === before[b.id]!.sortKey).toBe(same);
      expect({ ...b, sortKey: "" }).toEqual({ ...before[b.id], sortKey: "" });
    }
    await expectPlotMatchesFile();
  });

  it("renumbers a scheme whose beats share a key rather than fail to place one between them", async () => {
    await emptyNovel();
    await withRows(`INSERT INTO plot_structure (id, name, template, created_at) VALUES ('P', 'Ręczny', '', 1), ('Q', 'Drugi', '', 2);
      INSERT INTO plot_beat (id, structure_id, title, sort_key) VALUES ('b1', 'P', 'A', 'a0'), ('b2', 'P', 'B', 'a0'), ('b3', 'P', 'C', 'a0'),
        ('q1', 'Q', 'A', 'a5'), ('q2', 'Q', 'B', 'a5');`);
    await moveBeat("b3", -1);
    expect(titles("P")).toEqual(["A", "C", "B"]);
    expect(keys("P")).toEqual(["a0", "a1", "a2"]);
    await addBeat("Q", "q1");
    expect(titles("Q")).toEqual(["A", "Nowy punkt", "B"]);
    expect(new Set(keys("Q")).size).toBe(3);
    await expectPlotMatchesFile();
  });

  it("keeps a write that finishes after the project changed out of the next project's state", async () => {
    await emptyNovel();
    const id = await createStructure("freytag");
    const before = getState();
    const pending = [createStructure("trzy-akty"), renameStructure(id, "Inna"), addBeat(id), deleteBeat(beatsOf(id)[0]!.id)];
    bumpProjectToken();
    await Promise.all(pending);
    expect(getState()).toBe(before);
    expect(await host.query("SELECT COUNT(*) AS n FROM plot_structure")).toEqual([{ n: 2 }]);
  });

  it("leaves the state as it was when a write fails", async () => {
    await emptyNovel();
    const id = await createStructure("trzy-akty");
    const b = beatsOf(id)[0]!;
    await withRows(`INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES ('L1', 'S1', '${b.id}', 'scena-punkt', '{}', 1);`);
    // A scheme that refuses to go fails the batch after its links and beats were deleted.
    await host.script(`CREATE TRIGGER keep_scheme BEFORE DELETE ON plot_structure BEGIN SELECT RAISE(ABORT, 'zablokowane'); END;`);
    const before = getState();
    expect(await rejection(deleteStructure(id))).toMatch(/zablokowane/);
    expect(await rejection(addBeat("BRAK"))).toMatch(/FOREIGN KEY/);
    expect(getState()).toBe(before);
    await expectPlotMatchesFile();

    await host.closeProject();
    const cases: [string, Promise<unknown>][] = [
      ["create", createStructure("freytag")],
      ["rename", renameStructure(id, "Inna")],
      ["add", addBeat(id)],
      ["update", updateBeat(b.id, { title: "Inny" })],
      ["move", moveBeat(b.id, 1)],
      ["delete beat", deleteBeat(b.id)],
      ["delete scheme", deleteStructure(id)],
    ];
    for (const [name, request] of cases) expect([name, await rejection(request)]).toEqual([name, "Żaden projekt nie jest otwarty"]);
    expect(getState()).toBe(before);
  });
});
