import { afterEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState, selectNode } from "./app_state";
import { loadTree } from "./load_project";
import { migrateSchema } from "./migrate";
import { loadNovel } from "./session";
import {
  addNodeNear,
  createNode,
  moveNode,
  purgeNode,
  restoreNode,
  trashNode,
  updateNode,
  updateScenePlan,
} from "./tree_ops";
import { childrenOf } from "./tree_rules";
import { rejection, useTestHost } from "../test/harness";

useTestHost();
afterEach(() => {
  vi.restoreAllMocks();
});

async function emptyNovel(): Promise<string> {
  const path = await host.newProjectPath("drzewo");
  await host.openProject(path);
  await migrateSchema();
  await loadNovel(path);
  return path;
}

/** The state's tree and plans must be what the file holds. */
async function expectStateMatchesFile(): Promise<void> {
  const file = await loadTree();
  const { nodes, scenes } = getState();
  expect(nodes).toEqual(file.nodes);
  expect(scenes).toEqual(file.scenes);
}

const keysOf = (parentId: string) => childrenOf(getState().nodes, parentId, true).map((n) => n.sortKey);
const clockAt = (time: number) => vi.spyOn(Date, "now").mockReturnValue(time);

describe("creating and editing nodes", () => {
  it("writes a new scene with its plan, and edits it exactly as typed", async () => {
    await emptyNovel();
    const chapter = await createNode("chapter", null);
    const scene = await createNode("scene", chapter);
    await updateNode(scene, { title: "  Świt  " });
    await updateScenePlan(scene, { goal: "ucieczka", chronoKey: 2.5, pov: "Ola" });
    await updateScenePlan(scene, { chronoKey: undefined, status: "szkic" });

    expect(getState().nodes[scene]).toMatchObject({ parentId: chapter, kind: "scene", title: "  Świt  ", sortKey: "a0" });
    expect(getState().scenes[scene]).toEqual({
      nodeId: scene,
      goal: "ucieczka",
      conflict: "",
      consequences: "",
      notes: "",
      pov: "Ola",
      status: "szkic",
      chronoKey: null,
      timeLabel: "",
      variantName: "",
    });
    await expectStateMatchesFile();
  });

  it("leaves the state as it was when the write fails", async () => {
    await emptyNovel();
    const chapter = await createNode("chapter", null);
    const before = getState();
    await host.closeProject();
    expect(await rejection(updateNode(chapter, { title: "Nowy" }))).toBe("Żaden projekt nie jest otwarty");
    expect(await rejection(createNode("scene", chapter))).toBe("Żaden projekt nie jest otwarty");
    expect(await moveNode(chapter, null, "inside").catch((e: unknown) => e)).toBe("Żaden projekt nie jest otwarty");
    expect(getState().nodes).toBe(before.nodes);
    expect(getState().scenes).toBe(before.scenes);
  });

  it("keeps sibling keys unique when a scene is added or moved after the last one went to the trash", async () => {
    await emptyNovel();
    const chapter = await createNode("chapter", null);
    const other = await createNode("chapter", null);
    const first = await createNode("scene", chapter);
    const last = await createNode("scene", chapter);
    await trashNode(last);
    const added = await createNode("scene", chapter);
    const moved = await createNode("scene", other);
    expect(await moveNode(moved, chapter, "inside")).toBe(true);
    expect(await moveNode(first, last, "after")).toBe(true);
    await restoreNode(last);

    const keys = keysOf(chapter);
    expect(keys).toHaveLength(4);
    expect(new Set(keys).size).toBe(4);
    // Inserting between any two neighbours still works.
    await createNode("scene", chapter, last);
    await createNode("scene", chapter, added);
    expect(new Set(keysOf(chapter)).size).toBe(6);
    await expectStateMatchesFile();
  });
});

describe("moving nodes", () => {
  it("refuses moves that break the tree, writing nothing", async () => {
    await emptyNovel();
    const act = await createNode("act", null);
    const chapter = await createNode("chapter", act);
    const scene = await createNode("scene", chapter);
    const file = await loadTree();

    expect(await moveNode(chapter, scene, "inside")).toBe(false);
    expect(await moveNode(act, chapter, "inside")).toBe(false);
    expect(await moveNode(scene, null, "inside")).toBe(false);
    expect(await moveNode(act, scene, "after")).toBe(false);
    expect((await loadTree()).nodes).toEqual(file.nodes);
    expect(getState().nodes).toEqual(file.nodes);
  });

  it("moves a node before its own next sibling in place, between its neighbours", async () => {
    await emptyNovel();
    const chapter = await createNode("chapter", null);
    const [a, b, c] = [await createNode("scene", chapter), await createNode("scene", chapter), await createNode("scene", chapter)];
    expect(await moveNode(b, c, "before")).toBe(true);
    const { nodes } = getState();
    expect(childrenOf(nodes, chapter).map((n) => n.id)).toEqual([a, b, c]);
    expect(nodes[b]!.sortKey > nodes[a]!.sortKey && nodes[b]!.sortKey < nodes[c]!.sortKey).toBe(true);
    await expectStateMatchesFile();
  });

  it("moves a chapter out of an act to the top level and a scene into another chapter", async () => {
    await emptyNovel();
    const act = await createNode("act", null);
    const inAct = await createNode("chapter", act);
    const top = await createNode("chapter", null);
    const scene = await createNode("scene", inAct);
    expect(await moveNode(inAct, top, "after")).toBe(true);
    expect(await moveNode(scene, top, "inside")).toBe(true);
    const { nodes } = getState();
    expect(childrenOf(nodes, null).map((n) => n.id)).toEqual([act, top, inAct]);
    expect(nodes[scene]!.parentId).toBe(top);
    await expectStateMatchesFile();
  });
});

describe("trash", () => {
  it("trashes at one common time and restores what went together", async () => {
    await emptyNovel();
    const act = await createNode("act", null);
    const chapter = await createNode("chapter", act);
    const [s1, s2, s3] = [await createNode("scene", chapter), await createNode("scene", chapter), await createNode("scene", chapter)];
    selectNode(s3);
    clockAt(1_000);
    await trashNode(s2);
    clockAt(2_000);
    await trashNode(chapter);
    const deletedAt = () => Object.fromEntries(Object.values(getState().nodes).map((n) => [n.id, n.deletedAt]));
    expect(deletedAt()).toEqual({ [act]: null, [chapter]: 2_000, [s1]: 2_000, [s2]: 1_000, [s3]: 2_000 });
    expect(getState().selectedId).toBeNull();
    await expectStateMatchesFile();

    await restoreNode(chapter);
    expect(deletedAt()).toEqual({ [act]: null, [chapter]: null, [s1]: null, [s2]: 1_000, [s3]: null });
    await expectStateMatchesFile();

    clockAt(3_000);
    await trashNode(act);
    await restoreNode(s2);
    expect(deletedAt()).toEqual({ [act]: null, [chapter]: null, [s1]: 3_000, [s2]: null, [s3]: 3_000 });
    await expectStateMatchesFile();
  });

  it("purges an act with every row that hangs on it, leaving the rest", async () => {
    await emptyNovel();
    const act = await createNode("act", null);
    const chapter = await createNode("chapter", act);
    const [s1, s2] = [await createNode("scene", chapter), await createNode("scene", chapter)];
    const keepChapter = await createNode("chapter", null);
    const keep = await createNode("scene", keepChapter);
    await trashNode(s2);
    const perScene = (id: string, tag: string) => [
      { sql: `INSERT INTO scene_text (scene_id, doc, updated_at) VALUES ('${id}', '{}', 1)` },
      { sql: `INSERT INTO scene_revision (id, scene_id, doc, created_at) VALUES ('r${tag}', '${id}', '{}', 1)` },
      { sql: `INSERT INTO scene_variant (id, scene_id, doc, sort_key, created_at, updated_at) VALUES ('v${tag}', '${id}', '{}', 'a0', 1, 1)` },
      { sql: `INSERT INTO ai_draft (id, scene_id, kind, text, created_at) VALUES ('d${tag}', '${id}', 'wspolautor', 'x', 1)` },
      { sql: `INSERT INTO ai_comment (id, scene_id, quote, category, body, created_at) VALUES ('k${tag}', '${id}', 'q', 'styl', 'b', 1)` },
      { sql: `INSERT INTO ai_message (id, thread_id, role, content, at) VALUES ('mc${tag}', 'chat:${id}', 'user', 'x', 1)` },
      { sql: `INSERT INTO ai_message (id, thread_id, role, content, at) VALUES ('mk${tag}', 'comment:k${tag}', 'user', 'x', 1)` },
      { sql: `INSERT INTO link (id, from_id, to_id, type, created_at) VALUES ('lf${tag}', '${id}', 'E', 'scena-postac', 1)` },
      { sql: `INSERT INTO link (id, from_id, to_id, type, created_at) VALUES ('lt${tag}', 'E', '${id}', 'powiazanie', 1)` },
      { sql: `INSERT INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES ('${id}', 's', 'h', 1)` },
    ];
    await host.exec([
      ...perScene(s1, "1"),
      ...perScene(s2, "2"),
      ...perScene(keep, "3"),
      { sql: `INSERT INTO link (id, from_id, to_id, type, created_at) VALUES ('la', '${act}', 'E', 'powiazanie', 1)` },
      { sql: `INSERT INTO link (id, from_id, to_id, type, created_at) VALUES ('lc', 'E', '${chapter}', 'powiazanie', 1)` },
    ]);
    await loadNovel(getState().project!.path);
    selectNode(s1);
    // Foreign keys are enforced: the act cannot simply be deleted.
    expect(await rejection(host.exec([{ sql: "DELETE FROM node WHERE id = ?", params: [act] }]))).toMatch(/FOREIGN KEY/);

    await purgeNode(act);

    const remaining = async (table: string, column: string) =>
      (await host.query<{ v: string }>(`SELECT ${column} AS v FROM ${table} ORDER BY v`)).map((r) => r.v);
    expect(await remaining("node", "id")).toEqual([keepChapter, keep].sort());
    expect(await remaining("scene", "node_id")).toEqual([keep]);
    expect(await remaining("scene_text", "scene_id")).toEqual([keep]);
    expect(await remaining("scene_revision", "id")).toEqual(["r3"]);
    expect(await remaining("scene_variant", "id")).toEqual(["v3"]);
    expect(await remaining("ai_draft", "id")).toEqual(["d3"]);
    expect(await remaining("ai_comment", "id")).toEqual(["k3"]);
    expect(await remaining("ai_message", "id")).toEqual(["mc3", "mk3"]);
    expect(await remaining("link", "id")).toEqual(["lf3", "lt3"]);
    // Summaries that mention purged scenes are left as they are.
    expect(await remaining("scene_summary", "scene_id")).toHaveLength(3);

    const state = getState();
    expect(Object.keys(state.nodes).sort()).toEqual([keepChapter, keep].sort());
    expect(Object.keys(state.scenes)).toEqual([keep]);
    expect(Object.keys(state.stats)).toEqual([keep]);
    expect(Object.keys(state.links).sort()).toEqual(["lf3", "lt3"]);
    expect(Object.keys(state.comments)).toEqual(["k3"]);
    expect(state.selectedId).toBeNull();
  });
});

describe("adding near the selection", () => {
  it("makes a chapter first when the book has none, in one write", async () => {
    await emptyNovel();
    const scene = await addNodeNear("scene");
    const { nodes, selectedId } = getState();
    const chapter = nodes[scene!]!.parentId!;
    expect(nodes[chapter]).toMatchObject({ kind: "chapter", parentId: null });
    expect(selectedId).toBe(scene);
    await expectStateMatchesFile();
  });

  it("passes over a selection in the trash instead of adding into a trashed chapter", async () => {
    await emptyNovel();
    const live = await createNode("chapter", null);
    const gone = await createNode("chapter", null);
    const goneScene = await createNode("scene", gone);
    await trashNode(gone);
    selectNode(goneScene);

    const scene = await addNodeNear("scene");
    const chapter = await addNodeNear("chapter");
    expect(getState().nodes[scene!]!.parentId).toBe(live);
    expect(getState().nodes[chapter!]).toMatchObject({ parentId: null, deletedAt: null });
    expect(childrenOf(getState().nodes, null).map((n) => n.id)).toEqual([live, chapter]);
    expect(getState().selectedId).toBe(chapter);
    await expectStateMatchesFile();
  });

  it("adds a scene right after the selected one and reports a failure to the error display", async () => {
    await emptyNovel();
    const chapter = await createNode("chapter", null);
    const [a, b] = [await createNode("scene", chapter), await createNode("scene", chapter)];
    selectNode(a);
    const added = await addNodeNear("scene");
    expect(childrenOf(getState().nodes, chapter).map((n) => n.id)).toEqual([a, added, b]);

    await host.closeProject();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await addNodeNear("act")).toBeNull();
    expect(getState()).toMatchObject({ saveStatus: "error", saveError: "Żaden projekt nie jest otwarty" });
  });
});
