// Operations on the novel tree. Each writes its rows in one batch and changes
// the application state only after the write succeeded; the rules of where a
// node goes come from tree_rules.
import { host, type SqlValue, type Statement } from "../host/api";
import { getState, selectNode, setState, type AppState } from "./app_state";
import { reportError } from "./errors";
import { newId, now } from "./ids";
import { keyNear } from "./order_keys";
import type { NodeKind, ScenePlan, TreeNode } from "./records";
import {
  descendantsOf,
  moveSlot,
  placeNear,
  restoreSet,
  slotAfter,
  trashSet,
  type KeySlot,
  type MovePosition,
} from "./tree_rules";

export function emptyScenePlan(nodeId: string): ScenePlan {
  return {
    nodeId,
    goal: "",
    conflict: "",
    consequences: "",
    notes: "",
    pov: "",
    status: "pomysl",
    chronoKey: null,
    timeLabel: "",
    variantName: "",
  };
}

interface NewNode {
  node: TreeNode;
  plan: ScenePlan | null;
  statements: Statement[];
}

function newNodeRows(kind: NodeKind, slot: KeySlot, time: number): NewNode {
  const node: TreeNode = {
    id: newId(time),
    parentId: slot.parentId,
    kind,
    title: "",
    summary: "",
    sortKey: keyNear(slot.left, slot.right),
    deletedAt: null,
  };
  const statements: Statement[] = [
    {
      sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, ?, '', '', ?, ?, ?)",
      params: [node.id, node.parentId, kind, node.sortKey, time, time],
    },
  ];
  if (kind === "scene") statements.push({ sql: "INSERT INTO scene (node_id) VALUES (?)", params: [node.id] });
  return { node, plan: kind === "scene" ? emptyScenePlan(node.id) : null, statements };
}

async function writeNewNodes(made: NewNode[]): Promise<void> {
  await host.exec(made.flatMap((m) => m.statements));
  setState((s) => ({
    nodes: { ...s.nodes, ...Object.fromEntries(made.map((m) => [m.node.id, m.node])) },
    scenes: { ...s.scenes, ...Object.fromEntries(made.flatMap((m) => (m.plan ? [[m.node.id, m.plan]] : []))) },
  }));
}

/**
 * Makes an empty node under parentId, right after afterId when that is one of
 * its children, else at the end; a scene gets its plan row in the same batch.
 * The caller keeps to the placement rules. Returns the new id.
 */
export async function createNode(kind: NodeKind, parentId: string | null, afterId?: string | null): Promise<string> {
  const made = newNodeRows(kind, slotAfter(getState().nodes, parentId, afterId), now());
  await writeNewNodes([made]);
  return made.node.id;
}

function patchNodes(s: AppState, ids: Iterable<string>, change: Partial<TreeNode>): Partial<AppState> {
  const nodes = { ...s.nodes };
  for (const id of ids) if (nodes[id]) nodes[id] = { ...nodes[id], ...change };
  return { nodes };
}

export interface NodeChanges {
  title?: string;
  summary?: string;
}

/** Writes the title and/or summary exactly as typed, and the node's change time. */
export async function updateNode(id: string, changes: NodeChanges): Promise<void> {
  const sets: string[] = [];
  const params: SqlValue[] = [];
  const applied: NodeChanges = {};
  for (const column of ["title", "summary"] as const) {
    const value = changes[column];
    if (value === undefined) continue;
    sets.push(`${column} = ?`);
    params.push(value);
    applied[column] = value;
  }
  await host.exec([{ sql: `UPDATE node SET ${[...sets, "updated_at = ?"].join(", ")} WHERE id = ?`, params: [...params, now(), id] }]);
  setState((s) => patchNodes(s, [id], applied));
}

export type PlanChanges = Partial<Omit<ScenePlan, "nodeId">>;

const PLAN_COLUMNS: Readonly<Record<keyof PlanChanges, string>> = {
  goal: "goal",
  conflict: "conflict",
  consequences: "consequences",
  notes: "notes",
  status: "status",
  chronoKey: "chrono_key",
  timeLabel: "time_label",
  variantName: "variant_name",
  pov: "pov",
};

interface PlanWrite {
  statements: Statement[];
  applied: PlanChanges;
}

/** The statements that write a scene's plan fields (null for a field given without a value) and its change time. */
function planWrite(id: string, changes: PlanChanges, time: number): PlanWrite {
  const fields = (Object.keys(changes) as (keyof PlanChanges)[]).filter((f) => f in PLAN_COLUMNS);
  const values = fields.map((f) => changes[f] ?? null);
  const statements: Statement[] = [];
  if (fields.length > 0) {
    statements.push({
      sql: `UPDATE scene SET ${fields.map((f) => `${PLAN_COLUMNS[f]} = ?`).join(", ")} WHERE node_id = ?`,
      params: [...values, id],
    });
  }
  statements.push({ sql: "UPDATE node SET updated_at = ? WHERE id = ?", params: [time, id] });
  return { statements, applied: Object.fromEntries(fields.map((f, i) => [f, values[i]])) as PlanChanges };
}

function patchPlans(s: AppState, applied: ReadonlyArray<readonly [string, PlanChanges]>): Partial<AppState> {
  const scenes = { ...s.scenes };
  let changed = false;
  for (const [id, change] of applied) {
    if (!scenes[id]) continue;
    scenes[id] = { ...scenes[id], ...change };
    changed = true;
  }
  return changed ? { scenes } : {};
}

/** Writes the given plan fields (a field given without a value is written as NULL) and the node's change time. */
export async function updateScenePlan(id: string, changes: PlanChanges): Promise<void> {
  const { statements, applied } = planWrite(id, changes, now());
  await host.exec(statements);
  setState((s) => patchPlans(s, [[id, applied]]));
}

/**
 * Writes the plans of several scenes in one batch and changes the state once,
 * so a failure leaves every scene as it was (clearing or renumbering a
 * chronology must not stop half-way).
 */
export async function updateScenePlans(changes: ReadonlyArray<{ id: string; changes: PlanChanges }>): Promise<void> {
  if (changes.length === 0) return;
  const time = now();
  const writes = changes.map((c) => [c.id, planWrite(c.id, c.changes, time)] as const);
  await host.exec(writes.flatMap(([, w]) => w.statements));
  setState((s) => patchPlans(s, writes.map(([id, w]) => [id, w.applied] as const)));
}

/** Moves node id inside, before or after targetId (null: the top level); false, with nothing changed, when not allowed. */
export async function moveNode(id: string, targetId: string | null, position: MovePosition): Promise<boolean> {
  const slot = moveSlot(getState().nodes, id, targetId, position);
  if (!slot) return false;
  const sortKey = keyNear(slot.left, slot.right);
  await host.exec([
    { sql: "UPDATE node SET parent_id = ?, sort_key = ?, updated_at = ? WHERE id = ?", params: [slot.parentId, sortKey, now(), id] },
  ]);
  setState((s) => patchNodes(s, [id], { parentId: slot.parentId, sortKey }));
  return true;
}

/** Moves the node and its subtree to the trash at one common time; what was already there keeps its own time. */
export async function trashNode(id: string): Promise<void> {
  const set = trashSet(getState().nodes, id);
  if (set.length === 0) return;
  const time = now();
  await host.exec(set.map((nodeId) => ({ sql: "UPDATE node SET deleted_at = ? WHERE id = ?", params: [time, nodeId] })));
  const inSet = new Set(set);
  setState((s) => ({
    ...patchNodes(s, set, { deletedAt: time }),
    ...(s.selectedId !== null && inSet.has(s.selectedId) ? { selectedId: null } : {}),
  }));
}

/** Brings the node back with what went to the trash together with it, and its trashed ancestors. */
export async function restoreNode(id: string): Promise<void> {
  const set = restoreSet(getState().nodes, id);
  if (set.length === 0) return;
  await host.exec(set.map((nodeId) => ({ sql: "UPDATE node SET deleted_at = NULL WHERE id = ?", params: [nodeId] })));
  setState((s) => patchNodes(s, set, { deletedAt: null }));
}

function purgeRowsOf(id: string): Statement[] {
  return [
    { sql: "DELETE FROM scene_revision WHERE scene_id = ?", params: [id] },
    { sql: "DELETE FROM scene_text WHERE scene_id = ?", params: [id] },
    { sql: "DELETE FROM scene WHERE node_id = ?", params: [id] },
    { sql: "DELETE FROM link WHERE from_id = ? OR to_id = ?", params: [id, id] },
    { sql: "DELETE FROM ai_message WHERE thread_id = ?", params: ["chat:" + id] },
    {
      sql: "DELETE FROM ai_message WHERE thread_id IN (SELECT 'comment:' || id FROM ai_comment WHERE scene_id = ?)",
      params: [id],
    },
    { sql: "DELETE FROM ai_comment WHERE scene_id = ?", params: [id] },
    { sql: "DELETE FROM ai_draft WHERE scene_id = ?", params: [id] },
    { sql: "DELETE FROM scene_variant WHERE scene_id = ?", params: [id] },
  ];
}

/**
 * Deletes the node, everything under it and every row that hangs on them, in
 * one batch: the dependent rows first, then the nodes children before parents
 * (foreign keys are enforced).
 */
export async function purgeNode(id: string): Promise<void> {
  const nodes = getState().nodes;
  if (!nodes[id]) return;
  const set = [id, ...descendantsOf(nodes, id).map((n) => n.id)];
  const statements = set.flatMap(purgeRowsOf);
  for (const nodeId of [...set].reverse()) statements.push({ sql: "DELETE FROM node WHERE id = ?", params: [nodeId] });
  await host.exec(statements);
  const gone = new Set(set);
  const keep = <T>(map: Readonly<Record<string, T>>, test: (key: string, value: T) => boolean) =>
    Object.fromEntries(Object.entries(map).filter(([key, value]) => test(key, value)));
  setState((s) => {
    const comments = keep(s.comments, (_, c) => !gone.has(c.sceneId));
    return {
      nodes: keep(s.nodes, (key) => !gone.has(key)),
      scenes: keep(s.scenes, (key) => !gone.has(key)),
      stats: keep(s.stats, (key) => !gone.has(key)),
      links: keep(s.links, (_, l) => !gone.has(l.fromId) && !gone.has(l.toId)),
      comments,
      selectedId: s.selectedId !== null && gone.has(s.selectedId) ? null : s.selectedId,
      activeComment: s.activeComment !== null && !comments[s.activeComment] ? null : s.activeComment,
    };
  });
}

/**
 * The commands that add an act, a chapter or a scene: the new node goes near
 * the selection and becomes the selection. A failure goes to the error
 * display; the answer is then null.
 */
export async function addNodeNear(kind: NodeKind): Promise<string | null> {
  try {
    const { nodes, selectedId } = getState();
    const place = placeNear(nodes, selectedId, kind);
    const time = now();
    let made: NewNode[];
    if ("chapterParentId" in place) {
      const chapter = newNodeRows("chapter", slotAfter(nodes, place.chapterParentId), time);
      made = [chapter, newNodeRows("scene", { parentId: chapter.node.id, left: null, right: null }, time)];
    } else {
      made = [newNodeRows(kind, slotAfter(nodes, place.parentId, place.afterId), time)];
    }
    await writeNewNodes(made);
    const id = made[made.length - 1]!.node.id;
    selectNode(id);
    return id;
  } catch (error) {
    reportError(error);
    return null;
  }
}
