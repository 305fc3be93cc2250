// The auto-saving field: a one-line input or a text area that keeps its own
// text and writes it through the save queue under a key of its own, 500 ms
// after the last change; leaving the field or closing the view writes at once.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { flushSave, isSavePending, scheduleSave } from "../../data/save_queue";

let fieldCount = 0;

export interface AutoFieldProps {
  value: string;
  /** Writes the text; called by the save queue with the text of the last change. */
  onSave: (text: string) => Promise<void> | void;
  multiline?: boolean;
  rows?: number;
  placeholder?: string;
  className?: string;
  label?: string;
  id?: string;
  /**
   * Whether a text already means the given value (a number typed as "12,"
   * means 12). While the field has the focus, an outside change to a value
   * the text already means leaves the text alone.
   */
  sameMeaning?: (text: string, value: string) => boolean;
}

export function AutoField({ value, onSave, multiline, rows = 3, placeholder, className, label, id, sameMeaning }: AutoFieldProps) {
  const [key] = useState(() => `field:${++fieldCount}`);
  const [text, setText] = useState(value);
  const textRef = useRef(text);
  const focused = useRef(false);

  useEffect(() => {
    if (isSavePending(key)) return;
    if (focused.current && sameMeaning?.(textRef.current, value)) return;
    textRef.current = value;
    setText(value);
    // Only a change of the given value concerns the text.
  }, [value]);

  useEffect(() => () => void flushSave(key).catch(() => undefined), [key]);

  const change = (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    const next = e.target.value;
    textRef.current = next;
    setText(next);
    scheduleSave(key, () => onSave(next));
  };
  const common = {
    id,
    className,
    placeholder,
    value: text,
    "aria-label": label,
    onChange: change,
    onFocus: () => {
      focused.current = true;
    },
    onBlur: () => {
      focused.current = false;
      flushSave(key).catch(() => undefined);
    },
  };
  return multiline ? <textarea rows={rows} {...common} /> : <input type="text" {...common} />;
}
