// The chip: a rounded label for a linked thing, opened by a click and, when
// it can be, unlinked with its "×".
import "./fields.css";
export interface ChipProps {
  text: string;
  hint?: string;
  onOpen?: () => void;
  onRemove?: () => void;
}

export function Chip({ text, hint, onOpen, onRemove }: ChipProps) {
  return (
    <span className="chip">
      <button type="button" className="chip-open" disabled={!onOpen} onClick={onOpen}>
        {text}
        {hint && <span className="faint"> · {hint}</span>}
      </button>
      {onRemove && (
        <button type="button" className="chip-remove" title="Usuń powiązanie" aria-label="Usuń powiązanie" onClick={onRemove}>
          ×
        </button>
      )}
    </span>
  );
}
