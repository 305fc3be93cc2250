// Small books for the export's tests, written straight into a fresh project:
// nodes in order under their parents, and each scene's stored text as given
// (a document, or a raw string for a text the editor never wrote).
import { getState } from "../data/app_state";
import type { NodeKind } from "../data/records";
import { createNovel, reloadNovel } from "../data/session";
import { displayTitle } from "../data/tree_rules";
import type { TreeNode } from "../data/records";
import type { DocJSON } from "../doc/doc";
import { host, type Statement } from "../host/api";

export interface FixtureNode {
  id: string;
  kind: NodeKind;
  title?: string;
  trashed?: boolean;
  /** The stored text of a scene; none: never saved. */
  doc?: DocJSON | string;
  children?: FixtureNode[];
}

/** A new novel named `name` ("" for none) holding exactly the given tree. */
export async function writeBook(name: string, tree: FixtureNode[], cards: Array<{ id: string; name: string; trashed?: boolean }> = []): Promise<void> {
  await createNovel(name || "x");
  const batch: Statement[] = [
    { sql: "DELETE FROM scene_text" },
    { sql: "DELETE FROM scene" },
    { sql: "DELETE FROM node" },
    { sql: name ? "UPDATE meta SET value = ? WHERE key = 'name'" : "DELETE FROM meta WHERE key = 'name' AND ? IS NOT NULL", params: [name] },
  ];
  const add = (nodes: FixtureNode[], parentId: string | null) =>
    nodes.forEach((n, i) => {
      batch.push({
        sql: "INSERT INTO node (id, parent_id, kind, title, sort_key, deleted_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, 1)",
        params: [n.id, parentId, n.kind, n.title ?? n.id, `a${i}`, n.trashed ? 5 : null],
      });
      if (n.kind === "scene") batch.push({ sql: "INSERT INTO scene (node_id) VALUES (?)", params: [n.id] });
      if (n.doc !== undefined) {
        batch.push({
          sql: "INSERT INTO scene_text (scene_id, doc, updated_at) VALUES (?, ?, 1)",
          params: [n.id, typeof n.doc === "string" ? n.doc : JSON.stringify(n.doc)],
        });
      }
      add(n.children ?? [], n.id);
    });
  add(tree, null);
  for (const [i, c] of cards.entries()) {
    batch.push({
      sql: "INSERT INTO entity (id, kind, name, sort_key, deleted_at, created_at, updated_at) VALUES (?, 'postac', ?, ?, ?, 1, 1)",
      params: [c.id, c.name, `a${i}`, c.trashed ? 5 : null],
    });
  }
  await host.exec(batch);
  await reloadNovel();
}

export const titleOf = (node: TreeNode): string => displayTitle(node, getState().nodes);
