// The matrix of threads against chapters. Only the rows in view are drawn,
// and a row draws only its dots, placed at their columns over a grid painted
// by the style sheet, so three hundred chapters cost what their dots cost.
// The matrix is one tab stop: the arrow keys move an active cell named to
// assistive technology through aria-activedescendant.
import { memo, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactElement } from "react";
import { cardDisplayName } from "../doc/card_names";
import { useRowWindow } from "../widgets/row_window";
import { cellTooltip, dotSize, threadSuffix, type MatrixChapter, type MatrixRow, type ThreadMatrix } from "./thread_matrix_data";

export const MATRIX_LABEL = "Wątki w rozdziałach";
export const ROW_HEIGHT = 30;
export const HEADER_HEIGHT = 30;
export const COLUMN_WIDTH = 28;
export const NAME_WIDTH = 280;

/** Where the keyboard stands: a row, and in it the name (dot -1) or one of its dots. */
export interface MatrixCursor {
  row: number;
  dot: number;
}

/**
 * The cursor after a key, or null when the key does not move it. Up and down
 * keep to the nearest dot by column, or the name when the row has none there.
 */
export function moveCursor(rows: readonly MatrixRow[], at: MatrixCursor, key: string): MatrixCursor | null {
  if (rows.length === 0) return null;
  const row = Math.min(at.row, rows.length - 1);
  const cells = rows[row]!.cells;
  const dot = Math.min(at.dot, cells.length - 1);
  const toRow = (next: number): MatrixCursor => {
    if (dot < 0) return { row: next, dot: -1 };
    const column = cells[dot]!.column;
    const target = rows[next]!.cells;
    let best = -1;
    for (let i = 0; i < target.length; i++) {
      if (best < 0 || Math.abs(target[i]!.column - column) < Math.abs(target[best]!.column - column)) best = i;
    }
    return { row: next, dot: best };
  };
  switch (key) {
    case "ArrowUp":
      return row > 0 ? toRow(row - 1) : null;
    case "ArrowDown":
      return row < rows.length - 1 ? toRow(row + 1) : null;
    case "ArrowLeft":
      return dot >= 0 ? { row, dot: dot - 1 } : null;
    case "ArrowRight":
      return dot < cells.length - 1 ? { row, dot: dot + 1 } : null;
    case "Home":
      return { row: 0, dot: -1 };
    case "End":
      return { row: rows.length - 1, dot: -1 };
    default:
      return null;
  }
}

interface Props {
  matrix: ThreadMatrix;
  colors: ReadonlyMap<string, string>;
  selectedId: string | null;
  onSelect: (threadId: string) => void;
}

export function ThreadMatrixGrid({ matrix, colors, selectedId, onSelect }: Props) {
  const { chapters, rows } = matrix;
  const idBase = useId();
  const body = useRef<HTMLDivElement>(null);
  const visible = useRowWindow(body, rows.length, ROW_HEIGHT, HEADER_HEIGHT);
  const selectedRow = selectedId === null ? -1 : rows.findIndex((r) => r.thread.id === selectedId);
  const [cursor, setCursor] = useState<MatrixCursor>({ row: Math.max(0, selectedRow), dot: -1 });
  const [focused, setFocused] = useState(false);

  // A thread selected elsewhere (a new one, a card above) brings the cursor to its row.
  useEffect(() => {
    if (selectedRow >= 0) setCursor((c) => (c.row === selectedRow ? c : { row: selectedRow, dot: -1 }));
  }, [selectedRow]);

  const row = Math.min(cursor.row, rows.length - 1);
  const dot = row < 0 ? -1 : Math.min(cursor.dot, rows[row]!.cells.length - 1);
  const cellId = (r: number, d: number) => `${idBase}-r${r}${d >= 0 ? `-c${rows[r]!.cells[d]!.column}` : ""}`;
  const activeId = row < 0 ? undefined : cellId(row, dot);

  // The cursor's cell is kept in view, clear of the sticky header and names.
  useLayoutEffect(() => {
    const element = body.current;
    if (!element || row < 0 || !focused) return;
    const top = HEADER_HEIGHT + row * ROW_HEIGHT;
    if (top < element.scrollTop + HEADER_HEIGHT) element.scrollTop = top - HEADER_HEIGHT;
    else if (top + ROW_HEIGHT > element.scrollTop + element.clientHeight) element.scrollTop = top + ROW_HEIGHT - element.clientHeight;
    // The names stay in view by themselves; only a dot may lie off to a side.
    if (dot >= 0) {
      const left = NAME_WIDTH + rows[row]!.cells[dot]!.column * COLUMN_WIDTH;
      if (left < element.scrollLeft + NAME_WIDTH) element.scrollLeft = left - NAME_WIDTH;
      else if (left + COLUMN_WIDTH > element.scrollLeft + element.clientWidth) element.scrollLeft = left + COLUMN_WIDTH - element.clientWidth;
    }
  }, [row, dot, focused]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === "Enter" || e.key === " ") {
      if (row < 0) return;
      e.preventDefault();
      onSelect(rows[row]!.thread.id);
      return;
    }
    const next = moveCursor(rows, { row, dot }, e.key);
    if (e.key.startsWith("Arrow") || e.key === "Home" || e.key === "End") e.preventDefault();
    if (next) setCursor(next);
  };

  const width = NAME_WIDTH + chapters.length * COLUMN_WIDTH;
  const drawn: ReactElement[] = [];
  const draw = (i: number) =>
    drawn.push(
      <MatrixRowView
        key={rows[i]!.thread.id}
        index={i}
        row={rows[i]!}
        chapters={chapters}
        color={colors.get(rows[i]!.thread.id) ?? "currentColor"}
        selected={i === selectedRow}
        activeDot={focused && i === row ? dot : null}
        idBase={idBase}
        onSelect={onSelect}
      />,
    );
  for (let i = visible.first; i < visible.last; i++) draw(i);
  // The cursor's row stays drawn, so the active descendant always exists.
  if (row >= 0 && (row < visible.first || row >= visible.last)) draw(row);

  return (
    <div
      ref={body}
      className={`thread-matrix${focused ? " focused" : ""}`}
      role="grid"
      aria-label={MATRIX_LABEL}
      aria-rowcount={rows.length + 1}
      aria-colcount={chapters.length + 1}
      aria-activedescendant={focused ? activeId : undefined}
      tabIndex={0}
      onFocus={(e) => {
        if (e.target === e.currentTarget) setFocused(true);
      }}
      onBlur={() => setFocused(false)}
      onKeyDown={onKeyDown}
    >
      <MatrixHead chapters={chapters} width={width} />
      <div className="tm-body" style={{ width, height: rows.length * ROW_HEIGHT }}>
        {drawn}
      </div>
    </div>
  );
}

/** The chapter numbers; drawn again only when the chapters change, not as the cursor moves. */
const MatrixHead = memo(function MatrixHead({ chapters, width }: { chapters: readonly MatrixChapter[]; width: number }) {
  return (
    <div className="tm-head" role="row" aria-rowindex={1} style={{ width }}>
      <div className="tm-corner" role="columnheader" aria-colindex={1} />
      {chapters.map((ch, i) => (
        <div key={ch.id} className="tm-col" role="columnheader" aria-colindex={i + 2} title={ch.title} aria-label={`${ch.number}. ${ch.title}`}>
          {ch.number}
        </div>
      ))}
    </div>
  );
});

interface RowProps {
  index: number;
  row: MatrixRow;
  chapters: readonly MatrixChapter[];
  color: string;
  selected: boolean;
  /** The cursor's dot when the cursor is on this row and the matrix has the focus (-1: the name). */
  activeDot: number | null;
  idBase: string;
  onSelect: (threadId: string) => void;
}

const MatrixRowView = memo(function MatrixRowView({ index, row, chapters, color, selected, activeDot, idBase, onSelect }: RowProps) {
  const { thread, cells } = row;
  const rowId = `${idBase}-r${index}`;
  return (
    <div
      className={`tm-row${selected ? " selected" : ""}`}
      role="row"
      aria-rowindex={index + 2}
      aria-selected={selected}
      style={{ top: index * ROW_HEIGHT }}
      onClick={() => onSelect(thread.id)}
    >
      <div id={rowId} className={`tm-name${activeDot === -1 ? " active" : ""}`} role="rowheader" aria-colindex={1}>
        <span className="thread-swatch" style={{ background: color }} />
        <span className="tm-name-text">{cardDisplayName(thread)}</span>
        <span className="faint">{threadSuffix(thread)}</span>
      </div>
      {cells.map((cell, i) => {
        const size = dotSize(cell.count);
        const tooltip = cellTooltip(chapters[cell.column]!.title, cell.count);
        return (
          <span
            key={cell.column}
            id={`${rowId}-c${cell.column}`}
            className={`tm-dot${activeDot === i ? " active" : ""}`}
            role="gridcell"
            aria-colindex={cell.column + 2}
            aria-label={tooltip}
            title={tooltip}
            style={{
              left: NAME_WIDTH + cell.column * COLUMN_WIDTH + (COLUMN_WIDTH - size) / 2,
              top: (ROW_HEIGHT - size) / 2,
              width: size,
              height: size,
              background: color,
            }}
          />
        );
      })}
    </div>
  );
});
