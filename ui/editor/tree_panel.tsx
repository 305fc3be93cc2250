// The novel tree in the left panel: acts, chapters and scenes with their
// counts; selecting, adding, renaming, dragging, and moving to the trash;
// the trash link at its foot.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type ReactElement } from "react";
import { useStore } from "zustand";
import { appStore, getState, selectNode, setState } from "../data/app_state";
import { trashedCards } from "../data/cards";
import { reportError } from "../data/errors";
import type { NodeKind, RecordMap, TextStats, TreeNode } from "../data/records";
import { flushAll } from "../data/save_queue";
import { shownStatus, statusColour } from "../data/scene_status";
import { formatNumber } from "../doc/text_measures";
import { trashConfirmation } from "../data/tree_confirm";
import { addNodeNear, createNode, moveNode, trashNode, updateNode } from "../data/tree_ops";
import { childrenOf, displayTitle, trashEntries, type NodeMap } from "../data/tree_rules";
import { confirmDialog } from "../host/dialogs";
import { useRowWindow } from "../widgets/row_window";
import { readCollapsed, writeCollapsed } from "./collapsed_nodes";
import { dropTarget, endZoneTarget, type DropTarget } from "./tree_drag";
import { markWhenPainted } from "../host/startup_trace";
import "./tree.css";

export const EMPTY_TREE = "Pusto. Dodaj rozdział (+R) albo od razu scenę (+S) — rozdział powstanie sam.";

/** Asks, then moves the node and what is under it to the trash. */
export async function askAndTrash(id: string): Promise<void> {
  const { nodes, stats } = getState();
  if (!nodes[id]) return;
  const q = trashConfirmation(nodes, stats, id);
  const ok = await confirmDialog(q.text, { title: q.title, kind: "warning", okLabel: q.confirm, cancelLabel: q.cancel });
  if (ok) await trashNode(id);
}

function trashAsked(id: string): void {
  askAndTrash(id).catch(reportError);
}

/** Words of every node: a scene's own, or the sum over the scenes under an act or chapter. */
export function wordsByNode(nodes: NodeMap, stats: RecordMap<TextStats>): Map<string, number> {
  const words = new Map<string, number>();
  const walk = (parentId: string | null): number => {
    let sum = 0;
    for (const child of childrenOf(nodes, parentId)) {
      const own = child.kind === "scene" ? (stats[child.id]?.words ?? 0) : walk(child.id);
      words.set(child.id, own);
      sum += own;
    }
    return sum;
  };
  walk(null);
  return words;
}

function select(id: string): void {
  flushAll()
    .then(() => selectNode(id))
    .catch(reportError);
}

interface RowProps {
  node: TreeNode;
  title: string;
  depth: number;
  words: number;
  status: string | null;
  selected: boolean;
  collapsed: boolean;
  hasChildren: boolean;
  dragged: boolean;
  drop: DropTarget["position"] | null;
  onToggle: (id: string) => void;
  onAddInside: (node: TreeNode) => void;
  onDragStart: (id: string) => void;
  onDragOverRow: (id: string, e: DragEvent<HTMLDivElement>) => void;
  onDrop: (e: DragEvent) => void;
  onDragEnd: () => void;
}

const Row = memo(function Row(props: RowProps) {
  const { node, title, depth, words, status, selected, collapsed, hasChildren, dragged, drop } = props;
  const [renaming, setRenaming] = useState(false);

  const startRename = () => setRenaming(true);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "F2") {
      e.preventDefault();
      startRename();
    } else if (e.key === "Delete") {
      e.preventDefault();
      trashAsked(node.id);
    }
  };
  const classes = [
    "tree-row",
    `tree-${node.kind}`,
    selected ? "selected" : "",
    dragged ? "dragging" : "",
    drop ? `drop-${drop}` : "",
  ].filter(Boolean);
  return (
    <div
      className={classes.join(" ")}
      style={{ paddingLeft: depth * 14 + 4 }}
      role="treeitem"
      aria-selected={selected}
      aria-expanded={hasChildren ? !collapsed : undefined}
      tabIndex={0}
      data-id={node.id}
      draggable={!renaming}
      onClick={() => select(node.id)}
      onDoubleClick={startRename}
      onKeyDown={onKeyDown}
      onDragStart={(e) => {
        e.dataTransfer.effectAllowed = "move";
        e.dataTransfer.setData("text/plain", node.id);
        props.onDragStart(node.id);
      }}
      onDragOver={(e) => props.onDragOverRow(node.id, e)}
      onDrop={props.onDrop}
      onDragEnd={props.onDragEnd}
    >
      {status !== null ? (
        <span className="tree-dot" style={{ background: statusColour(status) }} />
      ) : hasChildren ? (
        <button
          type="button"
          className="tree-toggle"
          aria-label={collapsed ? "Rozwiń" : "Zwiń"}
          onClick={(e) => {
            e.stopPropagation();
            props.onToggle(node.id);
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          {collapsed ? "▶" : "▼"}
        </button>
      ) : (
        <span className="tree-toggle-gap" />
      )}
      {renaming ? (
        <RenameInput node={node} onDone={() => setRenaming(false)} />
      ) : (
        <span className={node.title.trim() === "" ? "tree-title faint" : "tree-title"}>{title}</span>
      )}
      {!renaming && words > 0 && <span className="tree-words">{formatNumber(words)}</span>}
      {!renaming && (
        <span className="tree-actions">
          {node.kind !== "scene" && (
            <button
              type="button"
              className="tree-action"
              title={node.kind === "act" ? "Dodaj rozdział" : "Dodaj scenę"}
              onClick={(e) => {
                e.stopPropagation();
                props.onAddInside(node);
              }}
            >
              +
            </button>
          )}
          <button
            type="button"
            className="tree-action"
            title="Przenieś do kosza"
            onClick={(e) => {
              e.stopPropagation();
              trashAsked(node.id);
            }}
          >
            🗑
          </button>
        </span>
      )}
    </div>
  );
});

function RenameInput({ node, onDone }: { node: TreeNode; onDone: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (write: boolean) => {
    if (done.current) return;
    done.current = true;
    const text = input.current?.value ?? node.title;
    if (write && text !== node.title) updateNode(node.id, { title: text }).catch(reportError);
    onDone();
  };
  return (
    <input
      ref={input}
      type="text"
      className="tree-rename"
      aria-label="Nowy tytuł"
      defaultValue={node.title}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        // Keys typed here edit the title; none of them reach the row.
        e.stopPropagation();
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

/** The height of a tree row; rows are drawn only where the panel shows them. */
export const ROW_HEIGHT = 28;
interface ShownRow {
  node: TreeNode;
  depth: number;
  hasChildren: boolean;
}

/** The rows of the tree in order: every node outside the trash whose ancestors are all open. */
export function shownRows(nodes: NodeMap, collapsed: ReadonlySet<string>): ShownRow[] {
  const out: ShownRow[] = [];
  const walk = (parentId: string | null, depth: number) => {
    for (const node of childrenOf(nodes, parentId)) {
      const kids = node.kind === "scene" ? [] : childrenOf(nodes, node.id);
      out.push({ node, depth, hasChildren: kids.length > 0 });
      if (kids.length > 0 && !collapsed.has(node.id)) walk(node.id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

interface DragState {
  draggedId: string;
  target: DropTarget | null;
}

export function TreePanel() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  const scenes = useStore(appStore, (s) => s.scenes);
  const selectedId = useStore(appStore, (s) => s.selectedId);
  const showTrash = useStore(appStore, (s) => s.showTrash);
  const entities = useStore(appStore, (s) => s.entities);
  const projectPath = useStore(appStore, (s) => s.project?.path ?? null);
  const [collapsed, setCollapsed] = useState<Set<string>>(() => (projectPath ? readCollapsed(projectPath) : new Set()));
  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const body = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setCollapsed(projectPath ? readCollapsed(projectPath) : new Set());
  }, [projectPath]);
  useEffect(() => {
    if (projectPath) markWhenPainted("tree-painted");
  }, [projectPath]);

  const words = useMemo(() => wordsByNode(nodes, stats), [nodes, stats]);
  const trashCount = useMemo(() => trashEntries(nodes).length + trashedCards(entities).length, [nodes, entities]);

  // The rows are drawn again only when their own facts change, so the
  // handlers they get stay the same functions and read the latest state here.
  const latest = useRef({ collapsed, projectPath });
  latest.current = { collapsed, projectPath };

  const setCollapsedAndRemember = useCallback((next: Set<string>) => {
    setCollapsed(next);
    const path = latest.current.projectPath;
    if (path) writeCollapsed(path, next);
  }, []);
  const toggle = useCallback(
    (id: string) => {
      const next = new Set(latest.current.collapsed);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      setCollapsedAndRemember(next);
    },
    [setCollapsedAndRemember],
  );
  const addInside = useCallback(
    (node: TreeNode) => {
      const kind: NodeKind = node.kind === "act" ? "chapter" : "scene";
      createNode(kind, node.id)
        .then((id) => {
          const folded = latest.current.collapsed;
          if (folded.has(node.id)) {
            const next = new Set(folded);
            next.delete(node.id);
            setCollapsedAndRemember(next);
          }
          selectNode(id);
        })
        .catch(reportError);
    },
    [setCollapsedAndRemember],
  );

  const setTarget = useCallback((target: DropTarget | null) => {
    const current = dragRef.current;
    if (!current) return;
    const same = current.target?.targetId === target?.targetId && current.target?.position === target?.position;
    if (!same) {
      dragRef.current = { ...current, target };
      setDrag(dragRef.current);
    }
  }, []);
  const onDragStart = useCallback((id: string) => {
    dragRef.current = { draggedId: id, target: null };
    setDrag(dragRef.current);
  }, []);
  const onDragOverRow = useCallback(
    (rowId: string, e: DragEvent<HTMLDivElement>) => {
      const current = dragRef.current;
      if (!current) return;
      const box = e.currentTarget.getBoundingClientRect();
      const r = box.height > 0 ? (e.clientY - box.top) / box.height : 0.5;
      const target = dropTarget(getState().nodes, current.draggedId, rowId, r);
      if (target) {
        e.preventDefault();
        e.dataTransfer.dropEffect = "move";
      }
      setTarget(target);
    },
    [setTarget],
  );
  const onDragOverEnd = (e: DragEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current) return;
    const target = endZoneTarget(getState().nodes, current.draggedId);
    if (target) e.preventDefault();
    setTarget(target);
  };
  const onDrop = useCallback((e: DragEvent) => {
    e.preventDefault();
    const current = dragRef.current;
    dragRef.current = null;
    setDrag(null);
    if (!current?.target) return;
    moveNode(current.draggedId, current.target.targetId, current.target.position).catch(reportError);
  }, []);
  const onDragEnd = useCallback(() => {
    dragRef.current = null;
    setDrag(null);
  }, []);

  const shown = useMemo(() => shownRows(nodes, collapsed), [nodes, collapsed]);
  const visible = useRowWindow(body, shown.length, ROW_HEIGHT);
  const selectedIndex = selectedId === null ? -1 : shown.findIndex((r) => r.node.id === selectedId);
  useEffect(() => {
    // A selection made elsewhere (a new node, a search result) is brought into view.
    const element = body.current;
    if (!element || selectedIndex < 0) return;
    const top = selectedIndex * ROW_HEIGHT;
    if (top < element.scrollTop || top + ROW_HEIGHT > element.scrollTop + element.clientHeight) {
      element.scrollTop = Math.max(0, top - element.clientHeight / 2);
    }
  }, [selectedIndex]);

  const rows: ReactElement[] = [];
  for (let i = visible.first; i < visible.last; i++) {
    const { node, depth, hasChildren } = shown[i]!;
    rows.push(
      <Row
        key={node.id}
        node={node}
        title={displayTitle(node, nodes)}
        depth={depth}
        words={words.get(node.id) ?? 0}
        status={node.kind === "scene" ? shownStatus(scenes[node.id]) : null}
        selected={!showTrash && node.id === selectedId}
        collapsed={collapsed.has(node.id)}
        hasChildren={hasChildren}
        dragged={drag?.draggedId === node.id}
        drop={drag?.target?.targetId === node.id ? drag.target.position : null}
        onToggle={toggle}
        onAddInside={addInside}
        onDragStart={onDragStart}
        onDragOverRow={onDragOverRow}
        onDrop={onDrop}
        onDragEnd={onDragEnd}
      />,
    );
  }

  const endActive = drag !== null && drag.target !== null && drag.target.targetId === null;
  return (
    <div className="tree-panel">
      <div className="tree-head">
        <span className="tree-head-title">Powieść</span>
        <button type="button" className="tree-add" title="Nowy akt" onClick={() => void addNodeNear("act")}>
          +A
        </button>
        <button type="button" className="tree-add" title="Nowy rozdział" onClick={() => void addNodeNear("chapter")}>
          +R
        </button>
        <button type="button" className="tree-add" title="Nowa scena" onClick={() => void addNodeNear("scene")}>
          +S
        </button>
      </div>
      <div className="tree-body" role="tree" aria-label="Drzewo powieści" ref={body}>
        {shown.length === 0 && <p className="tree-empty">{EMPTY_TREE}</p>}
        <div style={{ height: visible.first * ROW_HEIGHT }} />
        {rows}
        <div style={{ height: (shown.length - visible.last) * ROW_HEIGHT }} />
        <div
          className={endActive ? "tree-end drop-inside" : "tree-end"}
          onDragOver={onDragOverEnd}
          onDrop={onDrop}
          aria-hidden="true"
        />
      </div>
      <button
        type="button"
        className={showTrash ? "tree-trash on" : "tree-trash"}
        onClick={() =>
          flushAll()
            .then(() => setState({ showTrash: !getState().showTrash }))
            .catch(reportError)
        }
      >
        🗑 Kosz — usunięte elementy <span className="tree-trash-count">{trashCount > 0 ? trashCount : "pusty"}</span>
      </button>
    </div>
  );
}
