// The cards mode of the plan view: acts, chapter blocks and scene cards.
// Dragging a card reorders the novel itself, under the tree's move rule.
import { memo, useCallback, useRef, useState, type DragEvent } from "react";
import { useStore } from "zustand";
import { appStore, selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import type { ScenePlan, TreeNode } from "../data/records";
import { shownStatus, statusColour, statusLabel } from "../data/scene_status";
import { formatNumber } from "../doc/text_measures";
import { moveNode } from "../data/tree_ops";
import { childrenOf, displayTitle, type NodeMap } from "../data/tree_rules";
import { openScene } from "../editor/open_scene";
import { dropTarget, sameTarget, sideOfCard, type DropTarget } from "./board_drop";
import { addAtEnd, askTrashNode } from "./node_actions";

interface Drag {
  id: string;
  target: DropTarget | null;
}

interface BoardContext {
  nodes: NodeMap;
  drag: Drag | null;
  over: (e: DragEvent, targetId: string, position: "before" | "after" | "inside") => void;
  drop: (e: DragEvent) => void;
  start: (e: DragEvent, id: string) => void;
  end: () => void;
}

export function PlanBoard({ shown }: { shown: NodeMap }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const [drag, setDragState] = useState<Drag | null>(null);
  // The handlers read the latest drag and tree through refs, so the cards need not redraw when they change.
  const dragRef = useRef<Drag | null>(null);
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;
  const setDrag = useCallback((next: Drag | null) => {
    dragRef.current = next;
    setDragState(next);
  }, []);

  const start = useCallback((e: DragEvent, id: string) => {
    e.dataTransfer?.setData("text/plain", id);
    if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
    setDrag({ id, target: null });
  }, []);
  const end = useCallback(() => setDrag(null), []);
  // Only a place the move rule allows accepts the drop.
  const over = useCallback((e: DragEvent, targetId: string, position: "before" | "after" | "inside") => {
    const current = dragRef.current;
    if (!current) return;
    const target = dropTarget(nodesRef.current, current.id, targetId, position);
    if (!target) {
      if (current.target?.targetId === targetId) setDrag({ ...current, target: null });
      return;
    }
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
    if (!sameTarget(current.target, target)) setDrag({ ...current, target });
  }, []);
  const drop = useCallback((e: DragEvent) => {
    e.preventDefault();
    const done = dragRef.current;
    setDrag(null);
    if (done?.target) moveNode(done.id, done.target.targetId, done.target.position).catch(reportError);
  }, []);
  const ctx: BoardContext = { nodes, drag, over, drop, start, end };

  let order = 0;
  return (
    <div className="plan-board">
      {childrenOf(shown, null).map((top) => {
        if (top.kind === "chapter") return <ChapterBlock key={top.id} chapter={top} shown={shown} ctx={ctx} order={order++} />;
        if (top.kind !== "act") return null;
        const first = order;
        order += childrenOf(shown, top.id).filter((n) => n.kind === "chapter").length;
        return <ActSection key={top.id} act={top} shown={shown} ctx={ctx} firstOrder={first} />;
      })}
    </div>
  );
}

/** Chapters drawn at once when the board opens; the others are drawn as they come near the view. */
const CHAPTERS_AT_ONCE = 6;
/** How far beyond the view (pixels) a chapter's cards are kept in the page. */
const NEAR_MARGIN = 1200;

/**
 * Whether a chapter is within reach of the view, followed as the board
 * scrolls, and the height its cards took when last drawn (for the stand-in
 * that keeps the scroll where it is once they are dropped).
 */
function useNearView(order: number): [boolean, (el: HTMLElement | null) => void, number | null] {
  const [near, setNear] = useState(() => order < CHAPTERS_AT_ONCE || typeof IntersectionObserver === "undefined");
  const [height, setHeight] = useState<number | null>(null);
  const observer = useRef<IntersectionObserver | null>(null);
  const watch = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1]!;
        if (!entry.isIntersecting) {
          const grid = el.querySelector(".board-grid");
          if (grid) setHeight(grid.getBoundingClientRect().height);
        }
        setNear(entry.isIntersecting);
      },
      { root: el.closest(".centre"), rootMargin: `${NEAR_MARGIN}px 0px` },
    );
    io.observe(el);
    observer.current = io;
  }, []);
  return [near, watch, height];
}

function ActSection({ act, shown, ctx, firstOrder }: { act: TreeNode; shown: NodeMap; ctx: BoardContext; firstOrder: number }) {
  return (
    <section className="board-act">
      <div className="board-act-bar" onClick={() => selectNode(act.id)}>
        <span className="board-act-title">{displayTitle(act, ctx.nodes)}</span>
        <button
          type="button"
          className="link-button"
          onClick={(e) => {
            e.stopPropagation();
            void addAtEnd("chapter", act.id);
          }}
        >
          + rozdział
        </button>
      </div>
      {childrenOf(shown, act.id)
        .filter((n) => n.kind === "chapter")
        .map((chapter, i) => (
          <ChapterBlock key={chapter.id} chapter={chapter} shown={shown} ctx={ctx} order={firstOrder + i} />
        ))}
    </section>
  );
}

function ChapterBlock({ chapter, shown, ctx, order }: { chapter: TreeNode; shown: NodeMap; ctx: BoardContext; order: number }) {
  const selectedId = useStore(appStore, (s) => s.selectedId);
  const scenes = useStore(appStore, (s) => s.scenes);
  const stats = useStore(appStore, (s) => s.stats);
  const [near, watch, lastHeight] = useNearView(order);
  const [focused, setFocused] = useState(false);
  const { drag } = ctx;
  // Cards far from the view leave the page, unless a drag is under way (its card
  // must stay to end it) or the keyboard is among them; far ones are never drawn just for that.
  const wasDrawn = useRef(false);
  const drawn = near || (wasDrawn.current && (drag !== null || focused));
  wasDrawn.current = drawn;
  const inside = drag?.target?.targetId === chapter.id && drag.target.position === "inside";
  const sceneNodes = childrenOf(shown, chapter.id).filter((n) => n.kind === "scene");
  const estimate = Math.ceil((sceneNodes.length + 1) / 4) * 140;
  return (
    <section
      className="board-chapter"
      ref={watch}
      style={{ containIntrinsicSize: `auto ${(lastHeight ?? estimate) + 60}px` }}
      onFocus={() => setFocused(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <div
        className={`board-chapter-head${selectedId === chapter.id ? " selected" : ""}${inside ? " drop-inside" : ""}`}
        onClick={() => selectNode(chapter.id)}
        onDragOver={(e) => ctx.over(e, chapter.id, "inside")}
        onDrop={ctx.drop}
      >
        <h3 className="board-chapter-title">{displayTitle(chapter, ctx.nodes)}</h3>
        {chapter.summary.trim() !== "" && <p className="board-chapter-summary">{chapter.summary}</p>}
      </div>
      {drawn ? (
        <div className="board-grid">
          {sceneNodes.map((scene) => (
            <SceneCard
              key={scene.id}
              scene={scene}
              title={displayTitle(scene, ctx.nodes)}
              plan={scenes[scene.id]}
              words={stats[scene.id]?.words ?? 0}
              selected={selectedId === scene.id}
              dragging={drag?.id === scene.id}
              dropSide={drag?.target?.targetId === scene.id ? drag.target.position : null}
              ctx={ctx}
            />
          ))}
          <button
            type="button"
            className={`board-add-card${inside ? " drop-inside" : ""}`}
            title="Nowa scena w tym rozdziale"
            aria-label="Nowa scena w tym rozdziale"
            onClick={() => void addAtEnd("scene", chapter.id)}
            onDragOver={(e) => ctx.over(e, chapter.id, "inside")}
            onDrop={ctx.drop}
          >
            +
          </button>
        </div>
      ) : (
        <div className="board-grid-pending" style={{ height: lastHeight ?? estimate }} />
      )}
    </section>
  );
}

interface SceneCardProps {
  scene: TreeNode;
  title: string;
  plan: ScenePlan | undefined;
  words: number;
  selected: boolean;
  dragging: boolean;
  dropSide: string | null;
  ctx: BoardContext;
}

const SceneCard = memo(
  function SceneCard({ scene, title, plan, words, selected, dragging, dropSide, ctx }: SceneCardProps) {
    const status = shownStatus(plan);
    const label = plan ? statusLabel(plan.status) : "";
    const classes = ["scene-card"];
    if (selected) classes.push("selected");
    if (dragging) classes.push("dragging");
    if (dropSide) classes.push("drop-" + dropSide);
    return (
      <div
        className={classes.join(" ")}
        style={{ borderLeftColor: statusColour(status) }}
        data-id={scene.id}
        draggable
        onDragStart={(e) => ctx.start(e, scene.id)}
        onDragEnd={ctx.end}
        onDragOver={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          ctx.over(e, scene.id, sideOfCard(e.clientX, box.left, box.width));
        }}
        onDrop={ctx.drop}
        onClick={() => selectNode(scene.id)}
        onDoubleClick={() => void openScene(scene.id).catch(reportError)}
      >
        <button
          type="button"
          className="icon-button small scene-card-trash"
          title="Przenieś do kosza"
          aria-label="Przenieś do kosza"
          onClick={(e) => {
            e.stopPropagation();
            void askTrashNode(scene.id);
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          🗑
        </button>
        <div className={`scene-card-title${scene.title.trim() === "" ? " blank" : ""}`}>{title}</div>
        {scene.summary.trim() !== "" ? (
          <div className="scene-card-summary">{scene.summary}</div>
        ) : (
          <div className="scene-card-summary empty">Brak opisu</div>
        )}
        <div className="scene-card-foot">
          <span>
            {label}
            {label !== "" && plan && plan.timeLabel !== "" ? " · " + plan.timeLabel : ""}
          </span>
          {words > 0 && <span className="scene-card-words">{formatNumber(words)}</span>}
        </div>
      </div>
    );
  },
  (a, b) =>
    a.scene === b.scene &&
    a.title === b.title &&
    a.plan === b.plan &&
    a.words === b.words &&
    a.selected === b.selected &&
    a.dragging === b.dragging &&
    a.dropSide === b.dropSide &&
    a.ctx.nodes === b.ctx.nodes,
);

