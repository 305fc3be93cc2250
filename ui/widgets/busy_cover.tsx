// A small modal cover over the whole window while an operation rewrites the
// project: nothing under it can be clicked or typed into, so no view is built
// or edited from texts that are being replaced.
import { createPortal } from "react-dom";
import "./busy_cover.css";

export const SAVING_CHANGES = "Zapisuję zmiany…";

export function BusyCover({ text = SAVING_CHANGES }: { text?: string }) {
  return createPortal(
    <div className="busy-cover" onMouseDown={(e) => e.preventDefault()}>
      <div className="busy-cover-box" role="alertdialog" aria-modal="true" aria-busy="true" aria-label={text}>
        <span className="busy-cover-spinner" aria-hidden="true" />
        <span>{text}</span>
      </div>
    </div>,
    document.body,
  );
}
