// "Pomoc": the tour's invitation, six topics (one open at a time) and the keys.
import { Fragment, useState } from "react";
import { setState } from "../data/app_state";
import { Dialog } from "../widgets/dialog";
import { HELP_TOPICS, SHORTCUTS } from "./help_topics";
import { openTour } from "./tour";

export type KeyPart = { cap: string } | { joiner: string } | { note: string };

/** "Ctrl + Z / Ctrl + Y" → caps joined by "+" and "/"; a trailing "(…)" stays plain text. */
export function keyParts(keys: string): KeyPart[] {
  const note = /\s*(\(.*\))$/.exec(keys);
  const body = note ? keys.slice(0, note.index) : keys;
  const parts: KeyPart[] = body
    .trim()
    .split(/\s+([+/])\s+/)
    .map((piece, i) => (i % 2 === 1 ? { joiner: piece } : { cap: piece }));
  if (note) parts.push({ note: note[1]! });
  return parts;
}

export function HelpDialog() {
  const [open, setOpen] = useState<string | null>(HELP_TOPICS[0]!.title);
  const close = () => setState({ helpOpen: false });
  return (
    <Dialog
      title="Pomoc"
      onClose={close}
      className="help-dialog"
      foot={
        <button type="button" className="primary" onClick={close}>
          Zamknij
        </button>
      }
    >
      <div className="help-band">
        <span>Pierwszy raz tutaj? Krótka wycieczka pokaże, co gdzie jest.</span>
        <button type="button" onClick={openTour}>
          Uruchom samouczek
        </button>
      </div>
      <div className="help-topics">
        {HELP_TOPICS.map((topic) => {
          const isOpen = open === topic.title;
          return (
            <section key={topic.title} className={`help-topic${isOpen ? " open" : ""}`}>
              <button type="button" className="help-topic-title" aria-expanded={isOpen} onClick={() => setOpen(isOpen ? null : topic.title)}>
                <span className="help-arrow">{isOpen ? "▾" : "▸"}</span> {topic.title}
              </button>
              {isOpen && (
                <ul>
                  {topic.items.map((item) => (
                    <li key={item}>{item}</li>
                  ))}
                </ul>
              )}
            </section>
          );
        })}
      </div>
      <h3 className="help-keys-label">Skróty klawiszowe</h3>
      <table className="help-keys">
        <tbody>
          {SHORTCUTS.map(([keys, meaning]) => (
            <tr key={keys}>
              <td className="keys">
                {keyParts(keys).map((part, i) => (
                  <Fragment key={i}>
                    {"cap" in part && <kbd>{part.cap}</kbd>}
                    {"joiner" in part && <span className="key-joiner">{part.joiner}</span>}
                    {"note" in part && <span className="key-note">{part.note}</span>}
                  </Fragment>
                ))}
              </td>
              <td>{meaning}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Dialog>
  );
}
