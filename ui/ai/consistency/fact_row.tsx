// One fact of the canon: what it says, its kind, what it concerns, from and
// until which scene it holds, where it comes from, and what can be done with it.
import { deleteFact, factKindLabel, sceneReference, setFactStatus, type FactStatus } from "../../data/canon";
import { openCard } from "../../data/cards";
import { reportError } from "../../data/errors";
import type { CanonFact, Card, RecordMap } from "../../data/records";
import type { NodeMap } from "../../data/tree_rules";
import { cardDisplayName } from "../../doc/card_names";
import { openScene } from "../../editor/open_scene";
import { confirmDialog } from "../../host/dialogs";

export const DELETE_FACT_QUESTION = "Usunąć ten fakt z kanonu?";
export const DELETE_FACT_TITLE = "Usunąć fakt?";

function run(work: () => Promise<unknown>): void {
  work().catch(reportError);
}

async function askDelete(id: string): Promise<void> {
  if (await confirmDialog(DELETE_FACT_QUESTION, { title: DELETE_FACT_TITLE })) await deleteFact(id);
}

export interface FactRowProps {
  fact: CanonFact;
  /** Scene numbers by id, in reading order. */
  numbers: ReadonlyMap<string, number>;
  nodes: NodeMap;
  entities: RecordMap<Card>;
  onEdit: () => void;
}

export function FactRow({ fact, numbers, nodes, entities, onEdit }: FactRowProps) {
  const ref = (id: string | null) => (id === null ? null : sceneReference(id, nodes, numbers));
  const from = ref(fact.validFrom);
  const to = ref(fact.validTo);
  const source = ref(fact.sourceScene);
  const subjects = fact.subjects.filter((id) => entities[id] && entities[id]!.deletedAt === null);
  const setStatus = (status: FactStatus) => run(() => setFactStatus(fact.id, status));

  return (
    <li className={`fact-row ${fact.status}`} data-fact-id={fact.id}>
      <div className="fact-main">
        <div className="fact-text">{fact.text}</div>
        <div className="fact-meta">
          <span className="fact-kind">{factKindLabel(fact.kind)}</span>
          {subjects.map((id) => (
            <button key={id} type="button" className="link-button fact-subject" onClick={() => run(() => openCard(id))}>
              {cardDisplayName(entities[id])}
            </button>
          ))}
          {from !== null && <span className="fact-span">od {from}</span>}
          {to !== null && <span className="fact-span">do {to}</span>}
          {source !== null && (
            <span className="fact-source">
              źródło:{" "}
              <button type="button" className="link-button fact-source-link" onClick={() => run(() => openScene(fact.sourceScene!))}>
                {source}
              </button>
            </span>
          )}
          {fact.origin === "ai" && <span className="fact-origin">· zaproponowane przez AI</span>}
        </div>
      </div>
      <div className="fact-actions">
        {fact.status === "proposed" && (
          <>
            <button type="button" className="fact-confirm" onClick={() => setStatus("confirmed")}>
              ✓ Zatwierdź
            </button>
            <button type="button" className="fact-reject" onClick={() => setStatus("rejected")}>
              ✕ Odrzuć
            </button>
          </>
        )}
        {fact.status === "rejected" && (
          <button type="button" onClick={() => setStatus("proposed")}>
            Przywróć
          </button>
        )}
        <button type="button" className="icon-button" title="Edytuj" aria-label="Edytuj" onClick={onEdit}>
          ✎
        </button>
        <button
          type="button"
          className="icon-button fact-delete"
          title="Usuń"
          aria-label="Usuń"
          onClick={() => run(() => askDelete(fact.id))}
        >
          ×
        </button>
      </div>
    </li>
  );
}
