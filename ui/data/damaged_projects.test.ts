// Damaged and hostile project files, made by scripts/damaged_projects.py from
// a small novel: each is refused with a Polish text and left byte for byte as
// it was, or opened with the damage contained.
import { existsSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { BrokenDocError } from "../doc/stored_doc";
import { getState } from "./app_state";
import { newerVersionMessage, NOT_A_PROJECT } from "./migrate";
import { isValidKey } from "./order_keys";
import { characterPresence } from "./progress_stats";
import { relmapGraph } from "./relmap";
import { loadSceneDoc } from "./scene_text";
import { closeNovel, openNovel } from "./session";
import { moveNode } from "./tree_ops";
import { childrenOf, scenesInOrder, type NodeMap } from "./tree_rules";
import { HUGE_JSON_BYTES, useDamagedCorpus } from "../test/damaged_corpus";
import { useTestHost } from "../test/harness";

const DAMAGED = "Ten plik projektu jest uszkodzony, więc nie został otwarty.";
const testHost = useTestHost();

const damagedCopy = useDamagedCorpus();
/** The case's file, copied into this test's data folder. */
const caseFile = (name: string) => damagedCopy(name, testHost().dataDir);

async function rejection(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  throw new Error("expected a rejection");
}

describe("refused files", () => {
  const cases: [name: string, message: string][] = [
    ["truncated-header", DAMAGED],
    ["truncated-first-page", DAMAGED],
    ["truncated-mid-file", DAMAGED],
    ["bit-flips-header", NOT_A_PROJECT],
    ["bit-flips-pages", DAMAGED],
    ["foreign-database", NOT_A_PROJECT],
    ["newer-version", newerVersionMessage(999)],
  ];

  it.each(cases)("refuses %s with its text and leaves it byte for byte as it was", async (name, message) => {
    const path = caseFile(name);
    const bytes = readFileSync(path);

    expect(await rejection(openNovel(path))).toBe(message);
    expect(getState().project).toBeNull();
    expect(await rejection(host.query("SELECT 1"))).toBe("Żaden projekt nie jest otwarty");
    expect(readFileSync(path).equals(bytes)).toBe(true);
    for (const side of ["-wal", "-shm", "-journal"]) expect(existsSync(path + side)).toBe(false);
  });
});

/** Every node of the map, reached from the top level once each, with a guard against walking in circles. */
function walkTree(nodes: NodeMap): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const stack: (string | null)[] = [null];
  while (stack.length > 0) {
    for (const child of childrenOf(nodes, stack.pop()!, true)) {
      if (seen.has(child.id)) throw new Error(`${child.id} reached twice`);
      seen.add(child.id);
      out.push(child.id);
      stack.push(child.id);
    }
  }
  return out;
}

async function fileRows(): Promise<unknown[]> {
  return Promise.all(
    ["node", "scene", "scene_text", "entity", "link"].map((table) => host.query(`SELECT * FROM "${table}" ORDER BY rowid`)),
  );
}

// The node the order-key cases move; its row is the one change they make.
const MOVED = "S3";
async function movedKeyIsValid(): Promise<boolean> {
  const [row] = await host.query<{ parent_id: string; sort_key: string }>("SELECT parent_id, sort_key FROM node WHERE id = ?", [MOVED]);
  return row!.parent_id === "C1" && isValidKey(row!.sort_key);
}

const parentIn = (id: string) => getState().nodes[id]?.parentId;
const order = (parentId: string) => childrenOf(getState().nodes, parentId).map((n) => n.id);

describe("files opened with the damage contained", () => {
  type Check = () => Promise<void>;
  const cases: [name: string, check: Check][] = [
    ["page-size-1024", async () => expect(order("C1")).toEqual(["S1", "S2"])],
    [
      "json-unparsable",
      async () => {
        const { entities, links } = getState();
        expect(entities.E1!.unparsed).toEqual({ fields: '{"values": {', tags: "nie json" });
        expect(links.L1!.unparsed).toEqual({ attrs: "[1, 2" });
      },
    ],
    ["json-huge", async () => expect(getState().entities.E1!.values.opis).toHaveLength(HUGE_JSON_BYTES)],
    [
      "scene-not-a-document",
      async () => {
        for (const id of ["S1", "S2", "S3"]) await expect(loadSceneDoc(id)).rejects.toBeInstanceOf(BrokenDocError);
        expect(getState().stats.S2).toEqual({ words: 2, chars: "Druga scena.".length });
      },
    ],
    [
      "invalid-utf8",
      async () => {
        expect(getState().nodes.C1!.title).toMatch(/^Rozd\uFFFD+ \uFFFD?$/);
        expect(getState().entities.E1!.name).toMatch(/\uFFFD/);
      },
    ],
    [
      "missing-parent",
      async () => {
        expect(parentIn("C2")).toBeNull();
        expect(order("C2")).toEqual(["S3"]);
      },
    ],
    [
      "parent-cycle",
      async () => {
        expect([parentIn("C1"), parentIn("C2")]).toEqual([null, null]);
        expect(order("C1")).toEqual(["S1", "S2"]);
      },
    ],
    ["self-parent", async () => expect(parentIn("S3")).toBeNull()],
    ["scene-under-scene", async () => expect(order("C1")).toEqual(["S1", "S2"])],
    [
      "duplicate-order-keys",
      async () => {
        expect(order("C1")).toEqual(["S1", "S2"]);
        // Between two equal keys there is no key: S3 goes next to them.
        expect(await moveNode("S3", "S2", "before")).toBe(true);
        expect(order("C1")).toEqual(["S1", "S2", "S3"]);
        expect(await movedKeyIsValid()).toBe(true);
      },
    ],
    [
      "malformed-order-keys",
      async () => {
        expect(order("C1")).toEqual(["S1", "S2"]);
        expect(await moveNode("S3", "S2", "before")).toBe(true);
        expect(order("C1")).toEqual(["S1", "S3", "S2"]);
        expect(await movedKeyIsValid()).toBe(true);
      },
    ],
    [
      "links-to-missing-cards",
      async () => {
        const state = getState();
        expect(relmapGraph(state.entities, state.links)).toEqual({ nodes: [expect.objectContaining({ name: "Anna" })], edges: [] });
        expect(characterPresence(state).map((c) => c.id)).toEqual(["E1"]);
      },
    ],
    [
      "many-siblings",
      async () => {
        const scenes = order("C2");
        expect(scenes).toHaveLength(10_001);
        expect(scenes.slice(0, 3)).toEqual(["S3", "M1", "M2"]);
        expect(scenes.at(-1)).toBe("M10000");
      },
    ],
  ];

  it.each(cases)("opens %s, reaches every node once and writes nothing back", async (name, check) => {
    const path = caseFile(name);
    await openNovel(path);
    const rows = await fileRows();
    const ids = (rows[0] as { id: string }[]).map((r) => r.id);
    const { nodes } = getState();

    expect(walkTree(nodes).sort()).toEqual([...ids].sort());
    const sceneIds = ids.filter((id) => nodes[id]!.kind === "scene");
    expect(scenesInOrder(nodes).map((n) => n.id).sort()).toEqual(sceneIds.sort());
    await check();

    // What the case did on purpose (a move) is the only change in the file.
    const unmoved = (all: unknown[]) =>
      name.endsWith("order-keys") ? [(all[0] as { id: string }[]).filter((r) => r.id !== MOVED), ...all.slice(1)] : all;
    await closeNovel();
    await host.openProject(path);
    expect(unmoved(await fileRows())).toEqual(unmoved(rows));
    await host.closeProject();
  }, 120_000);
});
