// A dialog over the dimmed window: head with the title and "✕", a scrolling
// body and a foot. A click on the dimmed area closes it unless told otherwise.
// While busy it cannot be closed at all: an operation is writing.
import { useEffect, useRef, type ReactNode } from "react";

export interface DialogProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  foot?: ReactNode;
  narrow?: boolean;
  closeOnOutside?: boolean;
  className?: string;
  /** An operation runs: "✕", Escape and a click outside do nothing. */
  busy?: boolean;
  /** The accessible name when it should differ from the title. */
  ariaLabel?: string;
}

export function Dialog({
  title,
  onClose,
  children,
  foot,
  narrow,
  closeOnOutside = true,
  className,
  busy = false,
  ariaLabel,
}: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Focus moves into the dialog unless a field inside already took it.
    if (panel.current && !panel.current.contains(document.activeElement)) panel.current.focus();
  }, []);
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(e) => {
        if (closeOnOutside && !busy && e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className={`dialog${narrow ? " dialog-narrow" : ""}${className ? " " + className : ""}`}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel ?? title}
        aria-busy={busy || undefined}
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            if (!busy) onClose();
          }
        }}
      >
        <div className="dialog-head">
          <h2>{title}</h2>
          <button
            type="button"
            className="icon-button dialog-close"
            title="Zamknij"
            aria-label="Zamknij"
            disabled={busy}
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        <div className="dialog-body">{children}</div>
        {foot && <div className="dialog-foot">{foot}</div>}
      </div>
    </div>
  );
}
