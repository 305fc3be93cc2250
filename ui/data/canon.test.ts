import { describe, expect, test } from "vitest";
import {
  chronoPositions,
  chronoRanks,
  createFact,
  deleteFact,
  factSceneChoices,
  factSpans,
  factValidity,
  FACT_MISSING,
  loadCanon,
  setFactStatus,
  updateFact,
  validitiesAt,
  type FactValidity,
} from "./canon";
import { byId, fact, node, plan } from "../test/story_fixture";
import { scenesInOrder } from "./tree_rules";
import { host } from "../host/api";
import { getState } from "./app_state";
import { UNREADABLE_KEPT } from "./cards";
import { emptyNovel, withRows } from "../test/card_fixture";
import { rejection, useTestHost } from "../test/harness";

// Chapter K1 holds s1, s2, s3; chapter K2 holds s4 and the trashed s5; s0 sits
// in a trashed chapter. Keys in s2 and s4 put them elsewhere in the world's time.
const nodes = byId([
  node("K1", "chapter", null, "a0"),
  node("s1", "scene", "K1", "a0"),
  node("s2", "scene", "K1", "a1"),
  node("s3", "scene", "K1", "a2"),
  node("K2", "chapter", null, "a1"),
  node("s4", "scene", "K2", "a0"),
  node("s5", "scene", "K2", "a1", { deletedAt: 10 }),
  node("KX", "chapter", null, "a2", { deletedAt: 20 }),
  node("s0", "scene", "KX", "a0"),
]);
const scenes = Object.fromEntries(
  [plan("s1"), plan("s2", { chronoKey: 0.5 }), plan("s4", { chronoKey: 3 }), plan("s5", { chronoKey: 1 })].map((p) => [p.nodeId, p]),
);

describe("chronoPositions", () => {
  test("a chrono key where set, the place in reading order elsewhere; trashed scenes have none", () => {
    const positions = chronoPositions(nodes, scenes);
    expect([...positions]).toEqual([
      ["s1", 1],
      ["s2", 0.5],
      ["s3", 3], // no plan record at all
      ["s4", 3],
    ]);
  });
});

describe("chronoRanks", () => {
  test("sorts by position and keeps reading order between equal positions", () => {
    const ranks = chronoRanks(scenesInOrder(nodes), chronoPositions(nodes, scenes));
    expect([...ranks].sort((a, b) => a[1] - b[1])).toEqual([
      ["s2", 1],
      ["s1", 2],
      ["s3", 3],
      ["s4", 4],
    ]);
  });
});

describe("factValidity", () => {
  const positions = chronoPositions(nodes, scenes); // s2 0.5, s1 1, s3 3, s4 3
  test.each<[string, string | null, string | null, string, FactValidity]>([
    ["no start, no end", null, null, "s1", "obowiazuje"],
    ["before the start", "s1", null, "s2", "jeszcze-nie"],
    ["at the start scene itself", "s1", null, "s1", "obowiazuje"],
    ["after the start", "s1", null, "s3", "obowiazuje"],
    ["before the end", null, "s3", "s1", "obowiazuje"],
    ["at the end scene itself", null, "s3", "s3", "juz-nie"],
    ["at a scene tied with the end scene", null, "s3", "s4", "juz-nie"],
    // equal positions are the same moment of the story
    ["at a scene tied with the start scene", "s4", null, "s3", "obowiazuje"],
    ["start and end tied: holds nowhere", "s3", "s4", "s3", "juz-nie"],
    ["a chrono key before the start's reading place", "s1", null, "s2", "jeszcze-nie"],
    ["a chrono key after the end's reading place", null, "s2", "s1", "juz-nie"],
    ["after the end", null, "s1", "s3", "juz-nie"],
    ["inside the range", "s2", "s3", "s1", "obowiazuje"],
    // a start or end without a position leaves the fact open on that side
    ["start scene trashed", "s5", null, "s2", "obowiazuje"],
    ["start scene purged", "gone", null, "s2", "obowiazuje"],
    ["end scene purged", null, "gone", "s4", "obowiazuje"],
    ["end scene in a trashed chapter", null, "s0", "s4", "obowiazuje"],
    // a scene without a position sees every fact as holding
    ["trashed scene", "s4", null, "s5", "obowiazuje"],
    ["not a scene", "s4", null, "K1", "obowiazuje"],
    ["unknown id", null, "s1", "nope", "obowiazuje"],
  ])("%s", (_name, validFrom, validTo, sceneId, expected) => {
    expect(factValidity(fact("f", "x", { validFrom, validTo }), sceneId, positions)).toBe(expected);
  });

  test("spans looked up once give the same validity at every scene", () => {
    const positions = chronoPositions(nodes, scenes);
    const ids = [null, ...Object.keys(nodes), "gone"];
    const facts = ids.flatMap((validFrom) => ids.map((validTo) => fact("f", "x", { validFrom, validTo })));
    const spans = factSpans(facts, positions);
    for (const sceneId of [...Object.keys(nodes), "gone"]) {
      expect(validitiesAt(spans, sceneId, positions)).toEqual(facts.map((f) => factValidity(f, sceneId, positions)));
    }
  });

  test("a scene moved before the start sees the fact as not yet holding", () => {
    const f = fact("f", "Mira ginie", { validFrom: "s3" });
    expect(factValidity(f, "s4", chronoPositions(nodes, scenes))).toBe("obowiazuje");
    const moved = { ...scenes, s4: plan("s4", { chronoKey: 2 }) };
    expect(factValidity(f, "s4", chronoPositions(nodes, moved))).toBe("jeszcze-nie");
  });
});

describe("factSceneChoices", () => {
  const book = ["#1 s1", "#2 s2", "#3 s3", "#4 s4"];
  test.each<[string, (string | null)[], string[]]>([
    ["a new fact: the book's scenes", [], book],
    ["open on both sides", [null, null], book],
    ["start and end in the book", ["s3", "s1"], book],
    ["a trashed start is offered first, once", ["s5", "s5"], ["#? s5", ...book]],
    ["a scene in a trashed chapter", [null, "s0"], ["#? s0", ...book]],
    ["a scene gone for ever, or not a scene, is not offered", ["gone", "K1"], book],
  ])("%s", (_name, current, labels) => {
    const choices = factSceneChoices(nodes, current);
    expect(choices.map((c) => c.label)).toEqual(labels);
    expect(choices.every((c) => nodes[c.id]?.title === c.label.split(" ")[1])).toBe(true);
  });
});

describe("canon operations", () => {
  useTestHost();

  /** The state's facts must be what the file holds, in the same order. */
  async function expectCanonMatchesFile(): Promise<void> {
    const file = await loadCanon();
    expect(getState().canon).toEqual(file);
    expect(Object.keys(getState().canon)).toEqual(Object.keys(file));
  }

  const factRow = async (id: string) => (await host.query("SELECT * FROM canon_fact WHERE id = ?", [id]))[0];

  test("a new fact is written with the column defaults where fields are left out, then joins the state", async () => {
    await emptyNovel();
    const mine = await createFact({ text: "Mira ginie w pożarze", kind: "stan", subjects: ["C1", "C2"], validFrom: "S3", sourceScene: "S3" });
    // A later millisecond: within one, facts load in the order of their random ids.
    await new Promise((r) => setTimeout(r, 2));
    const proposed = await createFact({ text: "Lampa działa na gaz", status: "proposed", origin: "ai", kind: undefined });
    expect(await factRow(mine)).toEqual({
      id: mine,
      text: "Mira ginie w pożarze",
      kind: "stan",
      subjects: '["C1","C2"]',
      source_scene: "S3",
      valid_from: "S3",
      valid_to: null,
      status: "confirmed",
      origin: "author",
      note: "",
      created_at: getState().canon[mine]!.createdAt,
    });
    expect(getState().canon[proposed]).toMatchObject({ kind: "inne", subjects: [], validFrom: null, status: "proposed", origin: "ai" });
    expect(Object.keys(getState().canon)).toEqual([mine, proposed]);
    await expectCanonMatchesFile();
  });

  test("changes, status moves and deletion are written, then shown", async () => {
    await emptyNovel();
    const id = await createFact({ text: "Mira ma klucz", kind: "przedmiot", subjects: ["C1"], status: "proposed", origin: "ai" });
    await updateFact(id, { text: "Mira ma dwa klucze", subjects: ["C1", "C2"], validFrom: "S1", validTo: "S4" });
    expect(await factRow(id)).toMatchObject({ text: "Mira ma dwa klucze", subjects: '["C1","C2"]', valid_from: "S1", valid_to: "S4", status: "proposed", origin: "ai" });
    await expectCanonMatchesFile();
    for (const status of ["confirmed", "proposed", "rejected", "proposed"] as const) {
      await setFactStatus(id, status);
      expect((await factRow(id))!.status).toBe(status);
      await expectCanonMatchesFile();
    }
    await updateFact(id, { validFrom: null });
    expect((await factRow(id))!.valid_from).toBeNull();
    await deleteFact(id);
    expect(await factRow(id)).toBeUndefined();
    expect(getState().canon).toEqual({});
  });

  test("two changes made one right after the other both stay", async () => {
    await emptyNovel();
    const id = await createFact({ text: "Mira ma klucz", status: "proposed" });
    await Promise.all([setFactStatus(id, "confirmed"), updateFact(id, { text: "Mira ma klucze" })]);
    expect(await factRow(id)).toMatchObject({ text: "Mira ma klucze", status: "confirmed" });
    await expectCanonMatchesFile();
  });

  test("facts are read in order of creation, ties by id", async () => {
    await emptyNovel();
    await withRows(`INSERT INTO canon_fact (id, text, created_at) VALUES ('C', 'trzeci', 30), ('B', 'drugi', 20), ('A2', 'pierwszy b', 10), ('A1', 'pierwszy a', 10);`);
    expect(Object.keys(getState().canon)).toEqual(["A1", "A2", "B", "C"]);
  });

  test.each<[string, (id: string) => Promise<unknown>]>([
    ["create", () => createFact({ text: "nowy" })],
    ["update", (id) => updateFact(id, { text: "inny" })],
    ["status", (id) => setFactStatus(id, "rejected")],
    ["delete", (id) => deleteFact(id)],
  ])("a failed %s leaves the file and the state as they were", async (_name, operation) => {
    await emptyNovel();
    const id = await createFact({ text: "Mira ma klucz", status: "proposed" });
    await host.script(`
      CREATE TRIGGER no_insert BEFORE INSERT ON canon_fact BEGIN SELECT RAISE(ABORT, 'zablokowane'); END;
      CREATE TRIGGER no_update BEFORE UPDATE ON canon_fact BEGIN SELECT RAISE(ABORT, 'zablokowane'); END;
      CREATE TRIGGER no_delete BEFORE DELETE ON canon_fact BEGIN SELECT RAISE(ABORT, 'zablokowane'); END;`);
    const before = getState().canon;
    expect(await rejection(operation(id))).toContain("zablokowane");
    expect(getState().canon).toBe(before);
    await expectCanonMatchesFile();
  });

  test("a fact that is no longer there is not written", async () => {
    await emptyNovel();
    expect(await rejection(updateFact("nope", { text: "x" }))).toBe(FACT_MISSING);
  });

  test("subjects that could not be read stay in the file; changing them is refused", async () => {
    await emptyNovel();
    await withRows(`INSERT INTO canon_fact (id, text, subjects, status, created_at) VALUES ('F', 'Mira ma klucz', '["C1",', 'proposed', 1);`);
    expect(getState().canon.F!.subjects).toEqual([]);

    await updateFact("F", { text: "Mira ma klucze", kind: "przedmiot", subjects: [] });
    await setFactStatus("F", "confirmed");
    expect(await factRow("F")).toMatchObject({ text: "Mira ma klucze", kind: "przedmiot", subjects: '["C1",', status: "confirmed" });

    const before = getState().canon;
    expect(await rejection(updateFact("F", { text: "Mira gubi klucz", subjects: ["C2"] }))).toBe(UNREADABLE_KEPT);
    expect(getState().canon).toBe(before);
    expect(await factRow("F")).toMatchObject({ text: "Mira ma klucze", subjects: '["C1",' });
    await expectCanonMatchesFile();
  });
});
