// The scheme picker: a card per built-in scheme and one for a scheme of the
// author's own. A click creates the scheme; until that write is done further
// clicks are ignored, so a double click makes one scheme, not two.
import { useEffect, useRef, useState } from "react";
import { reportError } from "../data/errors";
import { BUILTIN_STRUCTURES, OWN_STRUCTURE_NAME, createStructure } from "../data/plot";
import { pluralPl } from "../doc/text_measures";

export const PICKER_TEXT =
  "Wybierz schemat, według którego chcesz sprawdzać konstrukcję powieści. Możesz mieć kilka naraz — to tylko pomoc, niczego nie narzuca.";

export interface SchemePickerProps {
  /** Called with the new scheme's id once it is written. */
  onCreated: (id: string) => void;
  /** Present when the project already has schemes: the picker may be closed without choosing. */
  onCancel?: () => void;
}

export function SchemePicker({ onCreated, onCancel }: SchemePickerProps) {
  const creating = useRef(false);
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const create = async (key: string, name?: string) => {
    if (creating.current) return;
    creating.current = true;
    setBusy(true);
    try {
      onCreated(await createStructure(key, name));
    } catch (error) {
      reportError(error);
    } finally {
      creating.current = false;
      if (alive.current) setBusy(false);
    }
  };

  return (
    <div className="scheme-picker" aria-busy={busy || undefined}>
      <p className="scheme-picker-text">{PICKER_TEXT}</p>
      <div className="scheme-cards">
        {BUILTIN_STRUCTURES.map((s) => (
          <button
            key={s.key}
            type="button"
            className="scheme-card"
            onClick={() => void create(s.key)}
          >
            <span className="scheme-card-name">{s.name}</span>
            <span className="scheme-card-text">{s.description}</span>
            <span className="scheme-card-foot">
              {s.beats.length} {pluralPl(s.beats.length, "punkt", "punkty", "punktów")}
            </span>
          </button>
        ))}
        <button type="button" className="scheme-card own" onClick={() => void create("", OWN_STRUCTURE_NAME)}>
          <span className="scheme-card-name">Własny schemat</span>
          <span className="scheme-card-text">Pusty — dodasz własne punkty.</span>
        </button>
      </div>
      {onCancel && (
        <div className="scheme-picker-foot">
          <button type="button" onClick={onCancel}>
            Anuluj
          </button>
        </div>
      )}
    </div>
  );
}
