// The timeline's table: virtualised rows, dragging a row to another place in
// story time, and the keyboard. The table is one tab stop; the arrow keys
// move an active row named to assistive technology through
// aria-activedescendant, Alt with an arrow moves the scene itself.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { getState, selectNode } from "../data/app_state";
import { reportError } from "../data/errors";
import { openScene } from "../editor/open_scene";
import { useRowWindow } from "../widgets/row_window";
import { storeDrop } from "./timeline_actions";
import { sameTarget, sideOfRow, stepTarget, type TimelineDropTarget } from "./timeline_drop";
import { COLUMN_WIDTH, FIXED_WIDTH, HEADER_HEIGHT, ROW_HEIGHT, TimelineHeader } from "./timeline_header";
import { TimelineRowView, type RowHandlers } from "./timeline_row";
import { standingText, timelineRows, type TimelineCells, type TimelineRow } from "./timeline_rows";

export const TIMELINE_LABEL = "Oś czasu";

interface Drag {
  id: string;
  target: TimelineDropTarget | null;
}

interface Props {
  rows: readonly TimelineRow[];
  cells: TimelineCells;
  /** Per column, the thread's colour; undefined: the accent colour. */
  colours: readonly (string | undefined)[];
  selectedId: string | null;
}

export function TimelineGrid({ rows, cells, colours, selectedId }: Props) {
  const idBase = useId();
  const body = useRef<HTMLDivElement>(null);
  const visible = useRowWindow(body, rows.length, ROW_HEIGHT, HEADER_HEIGHT);
  const [drag, setDragState] = useState<Drag | null>(null);
  const [focused, setFocused] = useState(false);
  const [cursorId, setCursorId] = useState<string | null>(null);
  const [announcement, setAnnouncement] = useState("");

  // The handlers read the latest rows and drag through refs, so the rows need not redraw when they change.
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const dragRef = useRef<Drag | null>(null);
  const setDrag = useCallback((next: Drag | null) => {
    dragRef.current = next;
    setDragState(next);
  }, []);

  // The cursor is a scene, not a place: it follows the scene when the rows re-sort.
  const found = cursorId === null ? -1 : rows.findIndex((r) => r.id === cursorId);
  const selectedIndex = selectedId === null ? -1 : rows.findIndex((r) => r.id === selectedId);
  const cursor = found >= 0 ? found : Math.max(0, selectedIndex);
  const cursorRow = rows[cursor];
  const cellId = (id: string) => `${idBase}-${id}`;

  // The cursor's row is kept in view, clear of the sticky head.
  useLayoutEffect(() => {
    const element = body.current;
    if (!element || !focused || !cursorRow) return;
    const top = HEADER_HEIGHT + cursor * ROW_HEIGHT;
    if (top < element.scrollTop + HEADER_HEIGHT) element.scrollTop = top - HEADER_HEIGHT;
    else if (top + ROW_HEIGHT > element.scrollTop + element.clientHeight) element.scrollTop = top + ROW_HEIGHT - element.clientHeight;
  }, [cursor, cursorRow, focused]);

  // Escape gives up a drag of the mouse: the drop that may follow changes nothing.
  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") setDrag(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dragging, setDrag]);

  const handlers = useMemo<RowHandlers>(
    () => ({
      click: (id) => {
        setCursorId(id);
        selectNode(id);
      },
      open: (id) => void openScene(id).catch(reportError),
      start: (e, id) => {
        e.dataTransfer?.setData("text/plain", id);
        if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
        setDrag({ id, target: null });
      },
      over: (e, id) => {
        const current = dragRef.current;
        if (!current) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
        const box = e.currentTarget.getBoundingClientRect();
        const target: TimelineDropTarget = { targetId: id, position: sideOfRow(e.clientY, box.top, box.height) };
        if (!sameTarget(current.target, target)) setDrag({ ...current, target });
      },
      drop: (e) => {
        e.preventDefault();
        const done = dragRef.current;
        setDrag(null);
        if (done?.target) storeDrop(rowsRef.current, done.id, done.target).catch(reportError);
      },
      end: () => setDrag(null),
    }),
    [setDrag],
  );

  // Keyboard moves run one after another, each on the rows the one before left, so a held key never moves from a stale place.
  const steps = useRef<Promise<void>>(Promise.resolve());
  /** Moves the scene one row earlier or later, as a drop before the row above or after the row below, and says where it stands. */
  const step = (id: string, direction: -1 | 1) => {
    setCursorId(id);
    const run = async () => {
      const state = getState();
      const current = timelineRows(state.nodes, state.scenes);
      const at = current.findIndex((r) => r.id === id);
      if (at < 0) return;
      const target = stepTarget(current, at, direction);
      if (target) await storeDrop(current, id, target);
      const after = timelineRows(getState().nodes, getState().scenes);
      const now = after.findIndex((r) => r.id === id);
      if (now >= 0) setAnnouncement(standingText(after[now]!.title, now, after.length));
    };
    steps.current = steps.current.then(run).catch(reportError);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || !cursorRow) return;
    if (e.altKey) {
      if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
      e.preventDefault();
      step(cursorRow.id, e.key === "ArrowUp" ? -1 : 1);
      return;
    }
    let next = -1;
    switch (e.key) {
      case "ArrowUp":
        next = Math.max(0, cursor - 1);
        break;
      case "ArrowDown":
        next = Math.min(rows.length - 1, cursor + 1);
        break;
      case "Home":
        next = 0;
        break;
      case "End":
        next = rows.length - 1;
        break;
      case "PageUp":
      case "PageDown": {
        const page = Math.max(1, Math.floor(((body.current?.clientHeight ?? 0) - HEADER_HEIGHT) / ROW_HEIGHT) - 1);
        next = Math.min(rows.length - 1, Math.max(0, cursor + (e.key === "PageUp" ? -page : page)));
        break;
      }
      case "Enter":
        e.preventDefault();
        handlers.open(cursorRow.id);
        return;
      case " ":
        e.preventDefault();
        selectNode(cursorRow.id);
        return;
      default:
        return;
    }
    e.preventDefault();
    setCursorId(rows[next]!.id);
  };

  const width = FIXED_WIDTH + cells.columns.length * COLUMN_WIDTH;
  const draw = (i: number) => {
    const row = rows[i]!;
    return (
      <TimelineRowView
        key={row.id}
        row={row}
        index={i}
        cells={cells.cells.get(row.id)}
        colours={colours}
        width={width}
        selected={row.id === selectedId}
        active={focused && i === cursor}
        dragging={drag?.id === row.id}
        dropSide={drag?.target?.targetId === row.id && drag.id !== row.id ? drag.target.position : null}
        cellId={cellId(row.id)}
        handlers={handlers}
      />
    );
  };
  const drawn = [];
  for (let i = visible.first; i < visible.last; i++) drawn.push(draw(i));
  // The cursor's row stays drawn, so the active descendant always exists.
  if (cursorRow && (cursor < visible.first || cursor >= visible.last)) drawn.push(draw(cursor));

  return (
    <>
      <div
        ref={body}
        className={`timeline${focused ? " focused" : ""}`}
        role="grid"
        aria-label={TIMELINE_LABEL}
        aria-rowcount={rows.length + 1}
        aria-colcount={cells.columns.length + 4}
        aria-activedescendant={focused && cursorRow ? cellId(cursorRow.id) : undefined}
        tabIndex={0}
        onFocus={(e) => {
          if (e.target === e.currentTarget) setFocused(true);
        }}
        onBlur={() => setFocused(false)}
        onKeyDown={onKeyDown}
      >
        <TimelineHeader columns={cells.columns} colours={colours} />
        <div className="tl-body" style={{ width, height: rows.length * ROW_HEIGHT }}>
          {drawn}
        </div>
      </div>
      <div className="tl-announce" aria-live="polite">
        {announcement}
      </div>
    </>
  );
}
