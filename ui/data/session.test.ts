import { describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import {
  getState,
  initialState,
  PLAN_MODE_KEY,
  resetAppState,
  RIGHT_TAB_KEY,
  setPlanMode,
  setRightTab,
  setState,
} from "./app_state";
import { reportError } from "./errors";
import { now } from "./ids";
import { memoryStore, setLocalStore } from "./local_store";
import { migrateSchema } from "./migrate";
import { DEFAULT_PREFS, loadPrefs, prefsStore, reloadPrefs, setPrefs, stepUiScale } from "./prefs";
import { closeNovel, createNovel, openNovel, reloadNovel, renameNovel } from "./session";
import { localDay } from "../doc/text_measures";
import { childrenOf } from "./tree_rules";
import { useTestHost } from "../test/harness";

const testHost = useTestHost();

/** A closed project file holding one row of every kind the state loads, some with broken JSON. */
async function projectWithRows(withName = true): Promise<string> {
  const path = await host.newProjectPath("wiersze");
  await host.openProject(path);
  await migrateSchema();
  const today = localDay(now());
  await host.exec(
    [
      withName ? "INSERT INTO meta VALUES ('name', 'Powieść'), ('goal_daily', '500'), ('goal_weekly', 'dużo')" : "",
      "INSERT INTO node VALUES ('K', NULL, 'chapter', 'Jeden', 'o czym', 'a0', NULL, 1, 1)",
      "INSERT INTO node VALUES ('S', 'K', 'scene', '', '', 'a0', NULL, 1, 1)",
      "INSERT INTO node VALUES ('T', 'K', 'scene', '', '', 'a1', 77, 1, 1)",
      "INSERT INTO scene (node_id, goal, chrono_key, pov, variant_name) VALUES ('S', 'cel', 1.5, 'Ola', 'B')",
      "INSERT INTO scene (node_id) VALUES ('T')",
      "INSERT INTO scene_text (scene_id, doc, words, chars, updated_at) VALUES ('S', '{}', 12, 70, 1)",
      `INSERT INTO writing_log VALUES ('${today}', 42), ('2000-01-01', 9)`,
      `INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at) VALUES
        ('E1', 'postac', 'Ola', '{"values":{"rola":"bohaterka"},"extra":[{"id":"w-1","label":"Pies","type":"text"}]}', 't-postac', '["główna"]', '', 'a0', 1, 1),
        ('E2', 'notatka', '', '{"values":', NULL, '[1,2]', 'Teczka', 'a1', 1, 1)`,
      "UPDATE template SET fields = 'nie json' WHERE id = 't-system'",
      `INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES
        ('L1', 'S', 'E1', 'scena-postac', '{"label":"przyjaciółka"}', 1), ('L2', 'E1', 'E2', 'powiazanie', '[', 1)`,
      `INSERT INTO ai_comment (id, scene_id, quote, category, body, created_at, confidence, refs) VALUES
        ('C1', 'S', 'cytat', 'styl', 'uwaga', 5, '', '[]'), ('C2', 'S', 'inny', 'logika', 'błąd', 6, 'wysoka', '{"S":1}')`,
      "INSERT INTO plot_structure VALUES ('P', 'Trzy akty', 'trzy-akty', 3)",
      "INSERT INTO plot_beat VALUES ('B1', 'P', 'Początek', 'opis', 'a0', 0.1), ('B2', 'P', 'Koniec', '', 'a1', NULL)",
      `INSERT INTO canon_fact (id, text, kind, subjects, source_scene, created_at) VALUES
        ('F1', 'Ola żyje.', 'stan', '["E1"]', 'S', 8), ('F2', 'Coś.', 'inne', 'E1', NULL, 9)`,
    ]
      .filter(Boolean)
      .map((sql) => ({ sql })),
  );
  await host.closeProject();
  return path;
}

describe("opening and loading", () => {
  it("loads every kind of row into the state in one go, keeping JSON it cannot read as stored", async () => {
    const path = await projectWithRows();
    testHost().local.setItem("kalamo.selected." + path, "T");
    setState({ showTrash: true, activeComment: "C9", saveStatus: "error", saveError: "stary błąd", activeVariant: "V" });
    setState({ entitySel: { postac: "E1", swiat: null, notatka: null, watek: null }, emergencyPath: "/x", emergencyAt: 5 });

    await openNovel(path);

    const s = getState();
    expect(s.project).toEqual({ path, name: "Powieść" });
    expect(s.selectedId).toBe("T");
    expect(s.nodes.T).toEqual({ id: "T", parentId: "K", kind: "scene", title: "", summary: "", sortKey: "a1", deletedAt: 77 });
    expect(s.nodes.K).toMatchObject({ title: "Jeden", summary: "o czym", parentId: null, deletedAt: null });
    expect(s.scenes.S).toEqual({
      nodeId: "S",
      goal: "cel",
      conflict: "",
      consequences: "",
      notes: "",
      pov: "Ola",
      status: "pomysl",
      chronoKey: 1.5,
      timeLabel: "",
      variantName: "B",
    });
    expect(s.stats).toEqual({ S: { words: 12, chars: 70 } });
    expect(s.goals).toEqual({ daily: 500, weekly: 0, total: 0 });
    expect(s.todayWords).toBe(42);
    expect(s.entities.E1).toEqual({
      id: "E1",
      kind: "postac",
      name: "Ola",
      values: { rola: "bohaterka" },
      extra: [{ id: "w-1", label: "Pies", type: "text" }],
      templateId: "t-postac",
      tags: ["główna"],
      folder: "",
      sortKey: "a0",
      deletedAt: null,
    });
    expect(s.entities.E2).toMatchObject({ values: {}, extra: [], tags: [], folder: "Teczka", unparsed: { fields: '{"values":', tags: "[1,2]" } });
    expect(Object.keys(s.templates)).toHaveLength(9);
    expect(s.templates["t-postac"]!.fields).toHaveLength(10);
    expect(s.templates["t-system"]).toMatchObject({ fields: [], unparsed: { fields: "nie json" } });
    expect(s.links).toEqual({
      L1: { id: "L1", fromId: "S", toId: "E1", type: "scena-postac", label: "przyjaciółka" },
      L2: { id: "L2", fromId: "E1", toId: "E2", type: "powiazanie", label: "", unparsed: { attrs: "[" } },
    });
    expect(s.comments.C1).toEqual({
      id: "C1",
      sceneId: "S",
      quote: "cytat",
      category: "styl",
      body: "uwaga",
      suggestion: "",
      status: "open",
      createdAt: 5,
      confidence: "",
      refs: [],
    });
    expect(s.comments.C2).toMatchObject({ refs: [], confidence: "wysoka", unparsed: { refs: '{"S":1}' } });
    expect(s.structures).toEqual({ P: { id: "P", name: "Trzy akty", template: "trzy-akty", createdAt: 3 } });
    expect(s.beats.B2).toEqual({ id: "B2", structureId: "P", title: "Koniec", description: "", sortKey: "a1", position: null });
    expect(s.canon.F1).toEqual({
      id: "F1",
      text: "Ola żyje.",
      kind: "stan",
      subjects: ["E1"],
      sourceScene: "S",
      validFrom: null,
      validTo: null,
      status: "confirmed",
      origin: "author",
      note: "",
      createdAt: 8,
    });
    expect(s.canon.F2).toMatchObject({ subjects: [], unparsed: { subjects: "E1" } });
    expect(s).toMatchObject({
      showTrash: false,
      activeComment: null,
      activeVariant: null,
      emergencyPath: null,
      emergencyAt: null,
      saveStatus: "saved",
      saveError: null,
      entitySel: { postac: null, swiat: null, notatka: null, watek: null },
    });
    // Loading wrote nothing: the broken texts are still in the file.
    expect(await host.query("SELECT fields, tags FROM entity WHERE id = 'E2'")).toEqual([{ fields: '{"values":', tags: "[1,2]" }]);
    expect(await host.query("SELECT attrs FROM link WHERE id = 'L2'")).toEqual([{ attrs: "[" }]);
  });

  it("names a project without a title 'Bez tytułu' and drops a remembered selection that is gone", async () => {
    const path = await projectWithRows(false);
    testHost().local.setItem("kalamo.selected." + path, "ZNIKNIETY");
    await openNovel(path);
    expect(getState().project).toEqual({ path, name: "Bez tytułu" });
    expect(getState().selectedId).toBeNull();
  });

  it("reloads what others wrote into the open project", async () => {
    await openNovel(await projectWithRows());
    await host.exec([{ sql: "UPDATE node SET title = 'Zmieniony' WHERE id = 'K'" }]);
    await reloadNovel();
    expect(getState().nodes.K!.title).toBe("Zmieniony");
  });

  it("refuses a newer project and keeps the state as it was", async () => {
    const path = await projectWithRows();
    await host.openProject(path);
    await host.script("PRAGMA user_version = 12;");
    await host.closeProject();
    const before = getState();
    await expect(openNovel(path)).rejects.toThrow("(schemat 12)");
    expect(getState()).toBe(before);
  });
});

describe("creating, renaming and closing", () => {
  it("creates a novel with one untitled chapter holding one selected scene", async () => {
    const before = now();
    await createNovel("Nowa powieść");
    const { project, nodes, selectedId, templates } = getState();
    expect(project!.name).toBe("Nowa powieść");
    expect(project!.path.startsWith(testHost().dataDir)).toBe(true);
    const [chapter] = childrenOf(nodes, null);
    const scenes = childrenOf(nodes, chapter!.id);
    expect([chapter!.kind, chapter!.title, scenes.length, scenes[0]!.kind, scenes[0]!.title]).toEqual(["chapter", "", 1, "scene", ""]);
    expect(Object.keys(nodes)).toHaveLength(2);
    expect(selectedId).toBe(scenes[0]!.id);
    expect(testHost().local.getItem("kalamo.selected." + project!.path)).toBe(selectedId);
    expect(Object.keys(templates)).toHaveLength(9);
    const meta = await host.query<{ key: string; value: string }>("SELECT key, value FROM meta ORDER BY key");
    expect(meta.map((m) => m.key)).toEqual(["created_at", "name"]);
    expect(meta[0]!.value).toMatch(/^\d+$/);
    expect(Number(meta[0]!.value)).toBeGreaterThanOrEqual(before);
  });

  it("renames the novel in the file and in the state, and closes it", async () => {
    await createNovel("Robocza");
    const path = getState().project!.path;
    await renameNovel("Ostateczna");
    expect(getState().project).toEqual({ path, name: "Ostateczna" });
    await closeNovel();
    const s = getState();
    expect([s.project, s.selectedId, s.nodes, s.scenes, s.stats, s.entities, s.links, s.templates]).toEqual([null, null, {}, {}, {}, {}, {}, {}]);
    expect((await host.listProjects()).map((p) => [p.path, p.name])).toEqual([[path, "Ostateczna"]]);
    expect((await host.listBackups(path)).map((b) => b.reason)).toContain("zamkniecie");
  });
});

describe("remembered values", () => {
  it.each([
    [null, "scena"],
    ["scena", "scena"],
    ["cokolwiek", "scena"],
    ["uwagi", "uwagi"],
    ["ai", "ai"],
    ["podglad", "podglad"],
  ])("starts the right panel on the tab stored as %s: %s", (stored, tab) => {
    setLocalStore(memoryStore(stored === null ? {} : { [RIGHT_TAB_KEY]: stored }));
    expect(initialState().rightTab).toBe(tab);
  });

  it("remembers the tab and the plan mode together", () => {
    const local = memoryStore({ [PLAN_MODE_KEY]: "" });
    setLocalStore(local);
    resetAppState();
    expect(getState().planMode).toBe("karty");
    setRightTab("uwagi");
    expect([local.getItem(RIGHT_TAB_KEY), local.getItem(PLAN_MODE_KEY)]).toEqual(["uwagi", "karty"]);
    setPlanMode("watki");
    resetAppState();
    expect([getState().rightTab, getState().planMode]).toEqual(["uwagi", "watki"]);
  });

  it.each([
    ["nothing stored", null, DEFAULT_PREFS],
    ["unreadable JSON", "{oops", DEFAULT_PREFS],
    ["not an object", "[1]", DEFAULT_PREFS],
    ["some fields", '{"theme":"dark","editorFontSize":24}', { ...DEFAULT_PREFS, theme: "dark", editorFontSize: 24 }],
    ["focus mode left on", '{"focus":true,"showRight":true}', { ...DEFAULT_PREFS, showRight: true }],
  ])("reads the preferences with %s", (_, stored, prefs) => {
    setLocalStore(memoryStore(stored === null ? {} : { "kalamo.prefs": stored }));
    expect(loadPrefs()).toEqual(prefs);
  });

  it("writes the preferences on every change", () => {
    const local = memoryStore();
    setLocalStore(local);
    reloadPrefs();
    setPrefs({ lineHeight: 1.8 });
    expect(prefsStore.getState().lineHeight).toBe(1.8);
    expect(JSON.parse(local.getItem("kalamo.prefs")!)).toEqual({ ...DEFAULT_PREFS, lineHeight: 1.8 });
  });

  it.each([
    [1, 0.1, 1.1],
    [1.55, 0.1, 1.6],
    [1.6, 0.1, 1.6],
    [0.8, -0.1, 0.8],
    [1.25, -0.1, 1.2],
  ])("zooms from %f by %f to %f", (from, step, to) => {
    expect(stepUiScale(from, step)).toBe(to);
  });
});

describe("the error display", () => {
  it.each([
    [new Error("Coś poszło nie tak"), "Coś poszło nie tak"],
    ["Żaden projekt nie jest otwarty", "Żaden projekt nie jest otwarty"],
  ])("shows %s", (error, text) => {
    const console_ = vi.spyOn(console, "error").mockImplementation(() => undefined);
    reportError(error);
    expect(getState()).toMatchObject({ saveStatus: "error", saveError: text });
    expect(console_).toHaveBeenCalledWith(text);
    console_.mockRestore();
  });
});
