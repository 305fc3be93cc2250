// The picker field: a text input with a drop-down list of options filtered by
// what is typed, picked with the keys or the mouse, and optionally an entry
// that creates a new option from the typed text.
import { useEffect, useRef, useState } from "react";
import "./fields.css";
import { createLabel, pickerEntries, type PickerEntry, type PickerOption } from "./picker_entries";

export type { PickerOption } from "./picker_entries";

export interface PickerFieldProps {
  options: readonly PickerOption[];
  onPick: (id: string) => void;
  onCreate?: (text: string) => void;
  placeholder?: string;
  closeOnPick?: boolean;
  label?: string;
}

/** How long the list stays after the input loses the focus, so that a click on it still lands. */
const CLOSE_DELAY = 150;

export function PickerField({ options, onPick, onCreate, placeholder, closeOnPick, label }: PickerFieldProps) {
  const [input, setInput] = useState("");
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const pressedInList = useRef(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const entries = pickerEntries(options, input, onCreate !== undefined);
  const shown = Math.min(highlight, Math.max(0, entries.length - 1));

  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  const pick = (entry: PickerEntry) => {
    if ("create" in entry) onCreate?.(entry.create);
    else onPick(entry.option.id);
    setInput("");
    setHighlight(0);
    if (closeOnPick) {
      setOpen(false);
      field.current?.blur();
    }
  };

  return (
    <div className="picker">
      <input
        ref={field}
        type="text"
        value={input}
        placeholder={placeholder}
        aria-label={label ?? placeholder}
        aria-expanded={open && entries.length > 0}
        onChange={(e) => {
          setInput(e.target.value);
          setOpen(true);
          setHighlight(0);
        }}
        onFocus={() => {
          // Focus that comes back before a pending close keeps the list open.
          if (closeTimer.current) clearTimeout(closeTimer.current);
          closeTimer.current = null;
          setOpen(true);
        }}
        onBlur={() => {
          closeTimer.current = setTimeout(() => {
            closeTimer.current = null;
            if (pressedInList.current) pressedInList.current = false;
            else setOpen(false);
          }, CLOSE_DELAY);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setOpen(true);
            const step = e.key === "ArrowDown" ? 1 : -1;
            setHighlight(Math.max(0, Math.min(entries.length - 1, shown + step)));
          } else if (e.key === "Enter") {
            if (entries.length > 0 && open) {
              e.preventDefault();
              pick(entries[shown]!);
            }
          } else if (e.key === "Escape") {
            if (open) {
              e.preventDefault();
              e.stopPropagation();
              setOpen(false);
            }
          }
        }}
      />
      {open && entries.length > 0 && (
        <ul className="picker-drop" role="listbox">
          {entries.map((entry, i) => (
            <li
              key={"create" in entry ? "+create" : entry.option.id}
              role="option"
              aria-selected={i === shown}
              className={`picker-item${i === shown ? " active" : ""}${"create" in entry ? " create" : ""}`}
              onMouseDown={(e) => {
                // The input keeps the focus; the click picks.
                e.preventDefault();
                pressedInList.current = true;
              }}
              onMouseEnter={() => setHighlight(i)}
              onClick={() => {
                pressedInList.current = false;
                pick(entry);
              }}
            >
              {"create" in entry ? (
                createLabel(entry.create)
              ) : (
                <>
                  {entry.option.label}
                  {entry.option.hint && <span className="faint"> · {entry.option.hint}</span>}
                </>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
