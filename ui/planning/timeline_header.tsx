// The timeline's head: the four fixed columns and one narrow column per card,
// its name written bottom to top and cut short, the full name as tooltip.
import { memo } from "react";
import type { TimelineColumn } from "./timeline_rows";

export const ROW_HEIGHT = 32;
export const HEADER_HEIGHT = 122;
export const COLUMN_WIDTH = 26;
/** Czas, Scena, W książce, Miejsce: timeline.css holds the same widths. */
export const FIXED_WIDTH = 96 + 300 + 84 + 160;

export const FIXED_HEADS = ["Czas", "Scena", "W książce", "Miejsce"] as const;

interface Props {
  columns: readonly TimelineColumn[];
  /** A thread's colour under its name; none for characters. */
  colours: readonly (string | undefined)[];
}

export const TimelineHeader = memo(function TimelineHeader({ columns, colours }: Props) {
  return (
    <div className="tl-head" role="row" aria-rowindex={1} style={{ width: FIXED_WIDTH + columns.length * COLUMN_WIDTH }}>
      <div className="tl-fixed">
        {FIXED_HEADS.map((name, i) => (
          <div key={name} className={`tl-cell tl-c${i}`} role="columnheader" aria-colindex={i + 1}>
            {name}
          </div>
        ))}
      </div>
      {columns.map((column, i) => (
        <div
          key={column.id}
          className="tl-colhead"
          role="columnheader"
          aria-colindex={i + 5}
          aria-label={column.name}
          title={column.name}
          style={{ left: FIXED_WIDTH + i * COLUMN_WIDTH }}
        >
          <span className="tl-colname" aria-hidden="true">
            {column.name}
          </span>
          {colours[i] && <span className="tl-colswatch" style={{ background: colours[i] }} />}
        </div>
      ))}
    </div>
  );
});
