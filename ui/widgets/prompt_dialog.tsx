// A question answered with one line of text: "OK" gives the trimmed answer,
// "Anuluj", Escape or a click beside the dialog give null.
import { useState } from "react";
import { Dialog } from "./dialog";

export interface PromptDialogProps {
  title: string;
  initial?: string;
  okLabel?: string;
  onAnswer: (answer: string | null) => void;
}

export function PromptDialog({ title, initial = "", okLabel = "OK", onAnswer }: PromptDialogProps) {
  const [value, setValue] = useState(initial);
  const trimmed = value.trim();
  return (
    <Dialog
      title={title}
      narrow
      onClose={() => onAnswer(null)}
      foot={
        <>
          <button type="button" onClick={() => onAnswer(null)}>
            Anuluj
          </button>
          <button type="submit" form="prompt-form" className="primary" disabled={!trimmed}>
            {okLabel}
          </button>
        </>
      }
    >
      <form
        id="prompt-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (trimmed) onAnswer(trimmed);
        }}
      >
        <input
          className="wide-input"
          type="text"
          value={value}
          aria-label={title}
          autoFocus
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => setValue(e.target.value)}
        />
      </form>
    </Dialog>
  );
}
