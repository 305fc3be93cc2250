// The outline mode of the plan view: the shown tree as a read-only table.
import { useStore } from "zustand";
import { appStore, selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import type { TreeNode } from "../data/records";
import { shownStatus, statusColour, statusLabel } from "../data/scene_status";
import { formatNumber } from "../doc/text_measures";
import { childrenOf, displayTitle, type NodeMap } from "../data/tree_rules";
import { openScene } from "../editor/open_scene";

type OutlineRow = { node: TreeNode; number: number };

/** The shown tree depth first; scenes numbered from 1 in the order of the table. */
export function outlineRows(shown: NodeMap): OutlineRow[] {
  const rows: OutlineRow[] = [];
  let n = 0;
  const walk = (parentId: string | null, depth: number) => {
    if (depth > 3) return;
    for (const node of childrenOf(shown, parentId)) {
      rows.push({ node, number: node.kind === "scene" ? ++n : 0 });
      if (node.kind !== "scene") walk(node.id, depth + 1);
    }
  };
  walk(null, 0);
  return rows;
}

export function PlanOutline({ shown }: { shown: NodeMap }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const scenes = useStore(appStore, (s) => s.scenes);
  const stats = useStore(appStore, (s) => s.stats);
  const selectedId = useStore(appStore, (s) => s.selectedId);
  return (
    <table className="plan-outline">
      <thead>
        <tr>
          <th className="col-number">#</th>
          <th>Scena</th>
          <th>Co się dzieje</th>
          <th>Cel</th>
          <th>Konflikt</th>
          <th>Czas</th>
          <th>Status</th>
        </tr>
      </thead>
      <tbody>
        {outlineRows(shown).map(({ node, number }) => {
          const selected = node.id === selectedId ? " selected" : "";
          if (node.kind === "act") {
            return (
              <tr key={node.id} className={`outline-act${selected}`} onClick={() => selectNode(node.id)}>
                <td colSpan={7}>{displayTitle(node, nodes)}</td>
              </tr>
            );
          }
          if (node.kind === "chapter") {
            return (
              <tr key={node.id} className={`outline-chapter${selected}`} onClick={() => selectNode(node.id)}>
                <td colSpan={7}>
                  <span className="outline-chapter-title">{displayTitle(node, nodes)}</span>
                  {node.summary.trim() !== "" && <span className="outline-chapter-summary"> {node.summary}</span>}
                </td>
              </tr>
            );
          }
          const plan = scenes[node.id];
          const words = stats[node.id]?.words ?? 0;
          return (
            <tr
              key={node.id}
              className={`outline-scene${selected}`}
              onClick={() => selectNode(node.id)}
              onDoubleClick={() => void openScene(node.id).catch(reportError)}
            >
              <td className="col-number faint">{number}</td>
              <td className={`outline-title${node.title.trim() === "" ? " blank" : ""}`}>{displayTitle(node, nodes)}</td>
              <td>{node.summary}</td>
              <td>{plan?.goal}</td>
              <td>{plan?.conflict}</td>
              <td>{plan?.timeLabel}</td>
              <td className="outline-status">
                <span className="status-dot" style={{ background: statusColour(shownStatus(plan)) }} />
                {plan ? statusLabel(plan.status) : ""}
                {words > 0 && <span className="faint"> · {formatNumber(words)}</span>}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
