// Tree operations started from the plan views, with their questions; every
// failure goes to the error display.
import { getState, selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import type { NodeKind } from "../data/records";
import { flushAll } from "../data/save_queue";
import { trashConfirmation } from "../data/tree_confirm";
import { createNode, trashNode } from "../data/tree_ops";
import { confirmDialog } from "../host/dialogs";

/** Asks, then moves the node and its subtree to the trash. */
export async function askTrashNode(id: string): Promise<void> {
  try {
    await flushAll();
    const { nodes, stats } = getState();
    if (!nodes[id]) return;
    const q = trashConfirmation(nodes, stats, id);
    if (!(await confirmDialog(q.text, { title: q.title, okLabel: q.confirm, cancelLabel: q.cancel, kind: "warning" }))) return;
    await trashNode(id);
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
