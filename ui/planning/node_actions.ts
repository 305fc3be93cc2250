// Tree operations started from the plan views; every failure goes to the
// error display.
import { selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import type { NodeKind } from "../data/records";
import { flushAll } from "../data/save_queue";
import { createNode } from "../data/tree_ops";
import { askAndTrash } from "../editor/tree_panel";

/** Pending saves first, then the question, then the node and its subtree go to the trash. */
export async function askTrashNode(id: string): Promise<void> {
  try {
    await flushAll();
    await askAndTrash(id);
  } catch (error) {
    reportError(error);
  }
}

/** Makes a node at the end of parentId and selects it. */
export async function addAtEnd(kind: NodeKind, parentId: string): Promise<void> {
  try {
    selectNode(await createNode(kind, parentId));
  } catch (error) {
    reportError(error);
  }
}
