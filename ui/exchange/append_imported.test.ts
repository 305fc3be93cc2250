import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { bold, doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { getState } from "../data/app_state";
import { discardPendingSaves } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { currentSearchDocuments, resetSearchIndex, searchIndexReady, startSearchIndex } from "../data/search_index";
import { searchDocuments } from "../data/search_match";
import { createNovel, reloadNovel } from "../data/session";
import { childrenOf } from "../data/tree_rules";
import { createNode, restoreNode, trashNode, updateNode } from "../data/tree_ops";
import { currentSession } from "../data/work_session";
import { useTestHost } from "../test/harness";
import { appendImported } from "./append_imported";
import type { ImportedChapter, ImportResult } from "./text_import_types";

useTestHost();

const T0 = new Date(2026, 4, 2, 9, 30, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  discardPendingSaves();
  resetSearchIndex();
  vi.useRealTimers();
});

const italic = { type: "italic" };
const scene = (...paragraphs: string[]) => ({ doc: doc(...paragraphs.map((x) => p(t(x)))), text: paragraphs.join("\n\n") });
const chapter = (title: string, ...scenes: ReturnType<typeof scene>[]): ImportedChapter => ({ title, scenes });

/** The top-level nodes in key order, trashed ones included: kind, title and whether trashed. */
function topLevel() {
  return childrenOf(getState().nodes, null, true).map((n) => [n.kind, n.title, n.deletedAt !== null]);
}

async function count(table: string): Promise<number> {
  const rows = await host.query(`SELECT count(*) AS n FROM "${table}"`);
  return Number(rows[0]!.n);
}

/** A novel of one act holding a chapter, then a chapter at the top level that is in the trash. */
async function novelWithActsAndTrash(): Promise<{ trashedId: string }> {
  await createNovel("Saga");
  const act = await createNode("act", null);
  await updateNode(act, { title: "Akt I" });
  const firstChapter = childrenOf(getState().nodes, null).find((n) => n.kind === "chapter")!;
  await updateNode(firstChapter.id, { title: "Stary" });
  const trashedId = await createNode("chapter", null);
  await updateNode(trashedId, { title: "Usunięty" });
  await trashNode(trashedId);
  return { trashedId };
}

describe("appending an imported manuscript", () => {
  it("writes chapters after every top-level key, trashed included, with draft scenes, one time and no log or revision", async () => {
    const { trashedId } = await novelWithActsAndTrash();
    const oldRows = await host.query("SELECT id, title, sort_key, updated_at FROM node ORDER BY id");
    const logRows = await count("writing_log");
    const revisionRows = await count("scene_revision");

    vi.setSystemTime(T0 + 60_000);
    const result: ImportResult = {
      chapters: [
        chapter("Rozdział 1. Wyjazd", {
          doc: doc(p(t("Mira "), t("nie", italic), t(" wróciła "), t("nigdy", bold), t(".")), p(t("Świt."))),
          text: "Mira nie wróciła nigdy.\n\nŚwit.",
        }, scene("Druga scena.")),
        chapter("Rozdział 2", scene("Zażółć gęślą jaźń.")),
      ],
    };
    await appendImported(result, "rękopis");

    expect(topLevel()).toEqual([
      ["chapter", "Stary", false],
      ["act", "Akt I", false],
      ["chapter", "Usunięty", true],
      ["chapter", "Rozdział 1. Wyjazd", false],
      ["chapter", "Rozdział 2", false],
    ]);
    // Restoring the trashed chapter keeps every top-level key distinct.
    await restoreNode(trashedId);
    const keys = childrenOf(getState().nodes, null).map((n) => n.sortKey);
    expect(new Set(keys).size).toBe(keys.length);

    const rows = await host.query(
      "SELECT n.title, n.created_at, n.updated_at, s.status, s.goal, s.chrono_key, st.doc, st.plain, st.words, st.chars, st.updated_at AS text_at " +
        "FROM node n JOIN scene s ON s.node_id = n.id JOIN scene_text st ON st.scene_id = n.id WHERE n.created_at = ? ORDER BY n.parent_id, n.sort_key",
      [T0 + 60_000],
    );
    expect(rows).toHaveLength(3);
    for (const row of rows) {
      expect(row).toMatchObject({ title: "", status: "szkic", goal: "", chrono_key: null, updated_at: T0 + 60_000, text_at: T0 + 60_000 });
      const counts = countText(String(row.plain));
      expect([row.words, row.chars]).toEqual([counts.words, counts.chars]);
    }
    const first = rows.find((r) => String(r.plain).startsWith("Mira"))!;
    expect(JSON.parse(String(first.doc))).toEqual(result.chapters[0]!.scenes[0]!.doc);
    expect(first.words).toBe(5);

    expect(await host.query("SELECT id, title, sort_key, updated_at FROM node WHERE created_at < ? ORDER BY id", [T0 + 60_000])).toEqual(
      oldRows,
    );
    expect(await count("writing_log")).toBe(logRows);
    expect(await count("scene_revision")).toBe(revisionRows);
    // The state was read again: the new scenes are there with their plans and counts.
    const imported = Object.values(getState().nodes).filter((n) => n.kind === "scene" && getState().scenes[n.id]?.status === "szkic");
    expect(imported).toHaveLength(3);
    expect(imported.map((n) => getState().stats[n.id]?.words).sort()).toEqual([2, 3, 5]);
  });

  it.each([
    ["a lone untitled chapter takes the file's name", [""], ["rękopis"]],
    ["a lone titled chapter keeps its title", ["Prolog"], ["Prolog"]],
    ["several untitled chapters stay untitled", ["", "Dwa", ""], ["", "Dwa", ""]],
  ])("%s", async (_name, titles, expected) => {
    await createNovel("Tytuły");
    await appendImported({ chapters: titles.map((title) => chapter(title, scene("Tekst."))) }, "rękopis");
    expect(childrenOf(getState().nodes, null).slice(1).map((n) => n.title)).toEqual(expected);
  });

  it("keeps the file's order of scenes past ten in one chapter", async () => {
    await createNovel("Długi");
    const texts = Array.from({ length: 13 }, (_, i) => `Scena ${i + 1}.`);
    await appendImported({ chapters: [chapter("Jeden", ...texts.map((x) => scene(x)))] }, "plik");
    const imported = childrenOf(getState().nodes, null)[1]!;
    const order = childrenOf(getState().nodes, imported.id).map((n) => n.id);
    const plain = await host.query(`SELECT scene_id, plain FROM scene_text WHERE scene_id IN (${order.map(() => "?").join(", ")})`, order);
    const byId = new Map(plain.map((r) => [String(r.scene_id), String(r.plain)]));
    expect(order.map((id) => byId.get(id))).toEqual(texts);
  });

  it("writes nothing and keeps the state when the batch fails part-way", async () => {
    await createNovel("Awaria");
    const before = getState().nodes;
    const nodeRows = await count("node");
    // The database refuses the second scene text, after the first went in.
    await host.exec([
      {
        sql:
          "CREATE TEMP TRIGGER refuse_second AFTER INSERT ON scene_text WHEN (SELECT count(*) FROM scene_text) > 1 " +
          "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END",
      },
    ]);
    await expect(appendImported({ chapters: [chapter("A", scene("Raz."), scene("Dwa."))] }, "plik")).rejects.toThrow("dysk pełny");
    await host.exec([{ sql: "DROP TRIGGER temp.refuse_second" }]);
    expect(await count("node")).toBe(nodeRows);
    expect(await count("scene_text")).toBe(0);
    expect(getState().nodes).toBe(before);
  });

  it("keeps the running work session, which a restored copy ends", async () => {
    await createNovel("Sesja");
    const sceneId = getState().selectedId!;
    await saveSceneText(sceneId, doc(p(t("Jedno dwa trzy."))), "Jedno dwa trzy.", countText("Jedno dwa trzy."));
    await vi.waitFor(() => expect(currentSession()).not.toBeNull());
    const session = currentSession();
    await appendImported({ chapters: [chapter("Nowy", scene("Cztery pięć sześć siedem."))] }, "plik");
    expect(currentSession()).toBe(session);
    await reloadNovel({ restored: true });
    expect(currentSession()).toBeNull();
  });

  it("lets the project search find the imported text", async () => {
    await createNovel("Szukanie");
    startSearchIndex();
    await searchIndexReady();
    await appendImported({ chapters: [chapter("Nowy", scene("Pociąg do Przemyśla odjechał."))] }, "plik");
    await searchIndexReady();
    const hits = searchDocuments(currentSearchDocuments(), "przemyśla");
    expect(hits.map((h) => h.count)).toEqual([1]);
  });
});
