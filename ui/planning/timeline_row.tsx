// One row of the timeline: the scene's time, title, book number and places
// in the fixed columns, then only its dots, placed at their columns over the
// grid the style sheet paints, so hundreds of columns cost what the dots cost.
import { memo, type DragEvent } from "react";
import type { RowSide } from "./timeline_drop";
import { COLUMN_WIDTH, FIXED_WIDTH, ROW_HEIGHT } from "./timeline_header";
import type { SceneCells, TimelineRow } from "./timeline_rows";

const DOT = 10;

/** The grid's handlers, held stable so that rows redraw only when what they show changes. */
export interface RowHandlers {
  click: (id: string) => void;
  open: (id: string) => void;
  start: (e: DragEvent, id: string) => void;
  over: (e: DragEvent, id: string) => void;
  drop: (e: DragEvent) => void;
  end: () => void;
}

interface Props {
  row: TimelineRow;
  index: number;
  cells: SceneCells | undefined;
  /** The colour of each column's dots; undefined: the accent colour. */
  colours: readonly (string | undefined)[];
  width: number;
  selected: boolean;
  active: boolean;
  dragging: boolean;
  dropSide: RowSide | null;
  cellId: string;
  handlers: RowHandlers;
}

export const TimelineRowView = memo(function TimelineRowView(props: Props) {
  const { row, index, cells, colours, width, selected, active, dragging, dropSide, cellId, handlers } = props;
  const classes = ["tl-row"];
  if (selected) classes.push("selected");
  if (active) classes.push("active");
  if (dragging) classes.push("dragging");
  if (dropSide) classes.push("drop-" + dropSide);
  return (
    <div
      className={classes.join(" ")}
      role="row"
      aria-rowindex={index + 2}
      aria-selected={selected}
      data-id={row.id}
      style={{ top: index * ROW_HEIGHT, width }}
      draggable
      onDragStart={(e) => handlers.start(e, row.id)}
      onDragOver={(e) => handlers.over(e, row.id)}
      onDrop={handlers.drop}
      onDragEnd={handlers.end}
      onClick={() => handlers.click(row.id)}
      onDoubleClick={() => handlers.open(row.id)}
    >
      <div className="tl-fixed">
        <div className="tl-cell tl-c0 faint" role="gridcell" aria-colindex={1}>
          {row.timeLabel}
        </div>
        <div id={cellId} className="tl-cell tl-c1" role="gridcell" aria-colindex={2}>
          {row.flashback && (
            <span className="tl-flashback" role="img" aria-label="Retrospekcja" title="Retrospekcja">
              ↺{" "}
            </span>
          )}
          <span className="tl-title">{row.title}</span>
        </div>
        <div className="tl-cell tl-c2 faint" role="gridcell" aria-colindex={3} title={row.chapter || undefined}>
          {row.book}
        </div>
        <div className="tl-cell tl-c3 faint" role="gridcell" aria-colindex={4} title={cells?.places || undefined}>
          {cells?.places}
        </div>
      </div>
      {cells?.dots.map((dot) => (
        <span
          key={dot.column}
          className="tl-dot"
          role="gridcell"
          aria-colindex={dot.column + 5}
          aria-label={dot.label}
          title={dot.label}
          style={{
            left: FIXED_WIDTH + dot.column * COLUMN_WIDTH + (COLUMN_WIDTH - DOT) / 2,
            top: (ROW_HEIGHT - DOT) / 2,
            background: colours[dot.column],
          }}
        />
      ))}
    </div>
  );
});
