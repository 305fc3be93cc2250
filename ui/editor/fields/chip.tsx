// The chip: a rounded label for a linked thing, opened by a click and, when
// it can be, unlinked with its "×".
import "./fields.css";
export interface ChipProps {
  text: string;
  hint?: string;
  onOpen?: () => void;
  onRemove?: () => void;
  /** The accessible name of the "×" (by default its tooltip); naming the linked thing tells a row of chips apart. */
  removeLabel?: string;
  /** The tooltip of the "×": what it takes away (a link unless told otherwise). */
  removeTitle?: string;
}

export function Chip({ text, hint, onOpen, onRemove, removeLabel, removeTitle = "Usuń powiązanie" }: ChipProps) {
  return (
    <span className="chip">
      <button type="button" className="chip-open" disabled={!onOpen} onClick={onOpen}>
        {text}
        {hint && <span className="faint"> · {hint}</span>}
      </button>
      {onRemove && (
        <button
          type="button"
          className="chip-remove"
          title={removeTitle}
          aria-label={removeLabel ?? removeTitle}
          onClick={onRemove}
        >
          ×
        </button>
      )}
    </span>
  );
}
