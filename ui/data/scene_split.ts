// Splitting a scene at the caret into two scenes, and merging a scene with
// the next one of its chapter. Each is one batch that keeps the old texts as
// revisions first, so nothing the author wrote is lost when it goes wrong or
// when the result is not what was wanted.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import { host, type Statement } from "../host/api";
import { commentIdsIn } from "../doc/comments";
import { checkedDoc, emptyDocJSON, type DocJSON } from "../doc/doc";
import { plainText, type CardNames } from "../doc/doc_text";
import { brokenDetail, readStoredDoc } from "../doc/stored_doc";
import { showRewritten } from "./after_rewrite";
import { getState } from "./app_state";
import { newId, now } from "./ids";
import { keyBetween } from "./order_keys";
import { retargetComments } from "./retarget_comments";
import { flushAll } from "./save_queue";
import { copyLinks, revisionOf, writeSceneText } from "./scene_statements";
import { childrenOf, scenesInOrder, slotAfter } from "./tree_rules";

export const SCENE_EMPTY = "Scena jest pusta.";
export const CARET_OUTSIDE = "Ustaw kursor wewnątrz tekstu.";
export const TEXT_ON_BOTH_SIDES = "Po obu stronach kursora musi być tekst.";
export const NO_NEXT_SCENE = "Brak następnej sceny w tym rozdziale.";
export const SCENE_MISSING = "Nie znaleziono sceny.";

/** Added to the split scene's title to name the scene made of its second half. */
export const CONTINUATION = " — ciąg dalszy";

interface StoredText {
  raw: string;
  plain: string;
  words: number;
}

async function storedText(sceneId: string): Promise<StoredText | null> {
  const rows = await host.query("SELECT doc, plain, words FROM scene_text WHERE scene_id = ?", [sceneId]);
  const row = rows[0];
  if (!row) return null;
  return { raw: String(row.doc ?? ""), plain: String(row.plain ?? ""), words: Number(row.words ?? 0) || 0 };
}

/**
 * The content without the empty block the cut leaves at its edge (a paragraph
 * divided at its very end or start, and a quotation or list left holding only
 * that): the new scene should not open on a blank line. Nothing with text is
 * dropped, and when dropping would break the schema the cut is kept as it is.
 */
function withoutEmptyEdge(content: Fragment, atEnd: boolean): Fragment {
  if (content.childCount === 0) return content;
  const index = atEnd ? content.childCount - 1 : 0;
  const edge = content.child(index);
  let kept: PMNode | null = edge;
  if (edge.isTextblock) {
    if (edge.content.size === 0) kept = null;
  } else if (!edge.isLeaf) {
    const inner = withoutEmptyEdge(edge.content, atEnd);
    kept = inner.childCount === 0 ? null : edge.copy(inner);
  }
  if (kept === edge) return content;
  if (kept) return content.replaceChild(index, kept);
  const rest: PMNode[] = [];
  content.forEach((child, _offset, i) => {
    if (i !== index) rest.push(child);
  });
  return Fragment.fromArray(rest);
}

function trimmedHalf(half: PMNode, atEnd: boolean): PMNode {
  const content = withoutEmptyEdge(half.content, atEnd);
  if (content === half.content || content.childCount === 0) return half;
  const trimmed = half.copy(content);
  try {
    trimmed.check();
    return trimmed;
  } catch {
    return half;
  }
}

/**
 * The document cut at a position into the part before and the part after it:
 * every block around the position is divided, each half keeping the block's
 * type and marks (a quotation or list cut in the middle gives one in each half).
 */
export function cutDocAt(doc: DocJSON, position: number, cards?: CardNames): [DocJSON, DocJSON] {
  const node = checkedDoc(doc);
  if (!Number.isInteger(position) || position <= 0 || position >= node.content.size) throw new Error(CARET_OUTSIDE);
  const before = node.cut(0, position);
  const after = node.cut(position);
  if (plainText(before, cards).trim() === "" || plainText(after, cards).trim() === "") throw new Error(TEXT_ON_BOTH_SIDES);
  const halves = [trimmedHalf(before, true), trimmedHalf(after, false)];
  for (const half of halves) {
    try {
      half.check();
    } catch (error) {
      throw new Error(`Tekstu nie da się podzielić w tym miejscu (${brokenDetail(error)}).`);
    }
  }
  return [halves[0]!.toJSON() as DocJSON, halves[1]!.toJSON() as DocJSON];
}

/**
 * Copies the discussion under each moved comment to its copy, so that the
 * thread stays with the anchor (and survives purging the scene it came from).
 */
async function copyDiscussions(newIds: ReadonlyMap<string, string>, time: number): Promise<Statement[]> {
  if (newIds.size === 0) return [];
  const threads = [...newIds.keys()].map((id) => `comment:${id}`);
  const rows = await host.query(
    `SELECT id, thread_id FROM ai_message WHERE thread_id IN (${threads.map(() => "?").join(", ")}) ORDER BY at, rowid`,
    threads,
  );
  return rows.map((row) => {
    const copyOf = newIds.get(String(row.thread_id).slice("comment:".length))!;
    return {
      sql: "INSERT INTO ai_message (id, thread_id, role, content, at) SELECT ?, ?, role, content, at FROM ai_message WHERE id = ?",
      params: [newId(time), `comment:${copyOf}`, String(row.id)],
    };
  });
}

/**
 * Splits the scene at a document position into itself (the part before) and a
 * new scene right after it (the part after), which takes the plan, the links
 * and copies of the comments anchored in its part. Returns the new scene's id.
 */
export async function splitScene(sceneId: string, position: number): Promise<string> {
  await flushAll();
  const { nodes, entities } = getState();
  const scene = nodes[sceneId];
  if (!scene || scene.kind !== "scene") throw new Error(SCENE_MISSING);
  const stored = await storedText(sceneId);
  if (!stored) throw new Error(SCENE_EMPTY);
  const [first, second] = cutDocAt(readStoredDoc(stored.raw, stored.plain), position, entities);

  const t = now();
  const newSceneId = newId(t);
  const moved = retargetComments(second, newSceneId, commentIdsIn(second));
  const slot = slotAfter(nodes, scene.parentId, scene.id);
  const title = scene.title === "" ? "" : scene.title + CONTINUATION;
  const [links, discussions] = await Promise.all([copyLinks(sceneId, newSceneId, t), copyDiscussions(moved.newIds, t)]);

  const batch: Statement[] = [
    revisionOf(sceneId, stored.raw, "przed-podzialem", t, stored.words),
    {
      sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', ?, ?, ?, ?, ?)",
      params: [newSceneId, scene.parentId, title, scene.summary, keyBetween(slot.left, slot.right), t, t],
    },
    {
      sql:
        "INSERT INTO scene (node_id, goal, conflict, consequences, notes, status, time_label, pov) " +
        "SELECT ?, goal, conflict, consequences, notes, status, time_label, pov FROM scene WHERE node_id = ?",
      params: [newSceneId, sceneId],
    },
    writeSceneText(sceneId, first, entities, t).statement,
    writeSceneText(newSceneId, moved.doc, entities, t).statement,
    ...links,
    ...moved.statements,
    ...discussions,
  ];
  await host.exec(batch);
  await showRewritten(newSceneId, [sceneId, newSceneId]);
  return newSceneId;
}

/**
 * Canon facts that begin at, come from, or end at the scene merged away:
 * they begin at and come from the merged scene, and end at the scene that
 * followed the merged-away one (none: open-ended), so no fact is left to hold
 * from page one or to end nowhere.
 */
function repointFacts(mergedId: string, goneId: string, following: string | null): Statement[] {
  return [
    { sql: "UPDATE canon_fact SET valid_from = ? WHERE valid_from = ?", params: [mergedId, goneId] },
    { sql: "UPDATE canon_fact SET source_scene = ? WHERE source_scene = ?", params: [mergedId, goneId] },
    { sql: "UPDATE canon_fact SET valid_to = ? WHERE valid_to = ?", params: [following, goneId] },
  ];
}

/**
 * Appends the next scene of the chapter to this one: its text (with copies of
 * its comments and their discussions), its links; the next scene goes to the
 * trash with everything that hangs on it.
 */
export async function mergeWithNext(sceneId: string): Promise<void> {
  await flushAll();
  const { nodes, entities } = getState();
  const scene = nodes[sceneId];
  if (!scene || scene.kind !== "scene") throw new Error(SCENE_MISSING);
  const siblings = childrenOf(nodes, scene.parentId);
  const next = siblings[siblings.findIndex((n) => n.id === sceneId) + 1];
  if (!next || next.kind !== "scene") throw new Error(NO_NEXT_SCENE);

  const [own, theirs] = await Promise.all([storedText(sceneId), storedText(next.id)]);
  const ownDoc = own ? readStoredDoc(own.raw, own.plain) : emptyDocJSON();
  const nextDoc = theirs ? readStoredDoc(theirs.raw, theirs.plain) : emptyDocJSON();
  const moved = retargetComments(nextDoc, sceneId, commentIdsIn(nextDoc));
  const merged: DocJSON = { type: "doc", content: [...(ownDoc.content ?? []), ...(moved.doc.content ?? [])] };

  const order = scenesInOrder(nodes);
  const following = order[order.findIndex((n) => n.id === next.id) + 1]?.id ?? null;
  const t = now();
  const [links, discussions] = await Promise.all([copyLinks(next.id, sceneId, t), copyDiscussions(moved.newIds, t)]);

  const batch: Statement[] = [
    revisionOf(sceneId, own?.raw ?? JSON.stringify(ownDoc), "przed-polaczeniem", t, own?.words ?? 0),
    revisionOf(next.id, theirs?.raw ?? JSON.stringify(nextDoc), "przed-polaczeniem", t, theirs?.words ?? 0),
    writeSceneText(sceneId, merged, entities, t).statement,
    ...links,
    ...moved.statements,
    ...discussions,
    ...repointFacts(sceneId, next.id, following),
    { sql: "UPDATE node SET deleted_at = ? WHERE id = ?", params: [t, next.id] },
  ];
  await host.exec(batch);
  await showRewritten(sceneId, [sceneId, next.id]);
}
