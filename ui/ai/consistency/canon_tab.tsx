// The canon tab: the facts of the novel's world in three sections (the
// assistant's proposals to review, the confirmed ones, the rejected ones),
// filtered by what they concern, with the form to add or edit one and the
// assistant's extraction from a scene.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import type { CanonFact, Card, RecordMap } from "../../data/records";
import type { NodeMap } from "../../data/tree_rules";
import { cardDisplayName } from "../../doc/card_names";
import { PickerField } from "../../editor/fields/picker_field";
import { runExtraction } from "../analysis_runs";
import { FactForm } from "./fact_form";
import { FactRow } from "./fact_row";
import { RunLine, useTabBusy } from "./run_line";
import { sceneNumbers, sceneOptions } from "./scene_options";

export const CANON_INTRO =
  "Kanon to fakty o świecie powieści, na których opiera się kontrola spójności: kto zginął i kiedy, kto czego się dowiedział, gdzie kto jest, jakie są zasady świata. AI może proponować fakty, ale zatwierdzasz je Ty.";
export const ADD_FACT = "+ Dodaj fakt";
export const EXTRACT_PLACEHOLDER = "AI: wyciągnij fakty ze sceny…";
export const ALL_FACTS = "Wszystkie fakty";
export const NO_CONFIRMED = "Brak zatwierdzonych faktów.";

const collator = new Intl.Collator("pl");

const byCreation = (a: CanonFact, b: CanonFact) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

const liveCard = (entities: RecordMap<Card>, id: string) => {
  const card = Object.hasOwn(entities, id) ? entities[id] : undefined;
  return card && card.deletedAt === null ? card : undefined;
};

/** The cards some fact concerns and that are still there, by name: the entries of the filter. */
export function subjectFilter(canon: RecordMap<CanonFact>, entities: RecordMap<Card>): { id: string; label: string }[] {
  const ids = new Set(Object.values(canon).flatMap((f) => f.subjects));
  return [...ids]
    .filter((id) => liveCard(entities, id))
    .map((id) => ({ id, label: cardDisplayName(entities[id]) }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

export interface FactSections {
  proposed: CanonFact[];
  confirmed: CanonFact[];
  rejected: CanonFact[];
}

/** The facts by status, in order of creation, only those about `subject` when one is chosen. */
export function factSections(canon: RecordMap<CanonFact>, subject: string | null): FactSections {
  const facts = Object.values(canon)
    .filter((f) => subject === null || f.subjects.includes(subject))
    .sort(byCreation);
  return {
    proposed: facts.filter((f) => f.status === "proposed"),
    confirmed: facts.filter((f) => f.status === "confirmed"),
    rejected: facts.filter((f) => f.status === "rejected"),
  };
}

interface FactListProps {
  facts: CanonFact[];
  numbers: ReadonlyMap<string, number>;
  nodes: NodeMap;
  entities: RecordMap<Card>;
  /** The fact shown as the form, if any. */
  editing: string | null;
  setEditing: (id: string | null) => void;
}

function FactList({ facts, numbers, nodes, entities, editing, setEditing }: FactListProps) {
  return (
    <ul className="fact-list">
      {facts.map((fact) =>
        editing === fact.id ? (
          <li key={fact.id} className="fact-row editing">
            <FactForm fact={fact} onDone={() => setEditing(null)} />
          </li>
        ) : (
          <FactRow key={fact.id} fact={fact} numbers={numbers} nodes={nodes} entities={entities} onEdit={() => setEditing(fact.id)} />
        ),
      )}
    </ul>
  );
}

export function CanonTab({ aiOn }: { aiOn: boolean }) {
  const canon = useStore(appStore, (s) => s.canon);
  const entities = useStore(appStore, (s) => s.entities);
  const nodes = useStore(appStore, (s) => s.nodes);
  const busy = useTabBusy("kanon");
  // "new" while the empty form is open, a fact's id while it is edited.
  const [editing, setEditing] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [showRejected, setShowRejected] = useState(false);

  const filter = useMemo(() => subjectFilter(canon, entities), [canon, entities]);
  // A subject that went away (its last fact deleted, its card trashed) leaves all facts shown.
  const subject = chosen !== null && filter.some((f) => f.id === chosen) ? chosen : null;
  const sections = useMemo(() => factSections(canon, subject), [canon, subject]);
  const numbers = useMemo(() => sceneNumbers(nodes), [nodes]);
  const scenes = useMemo(() => (aiOn ? sceneOptions(nodes) : []), [aiOn, nodes]);
  const list = (facts: CanonFact[]) => (
    <FactList facts={facts} numbers={numbers} nodes={nodes} entities={entities} editing={editing} setEditing={setEditing} />
  );

  return (
    <div className="cons-tab canon-tab">
      <p className="cons-intro">{CANON_INTRO}</p>
      <div className="canon-toolbar">
        {!busy && (
          <button type="button" className="primary" onClick={() => setEditing("new")}>
            {ADD_FACT}
          </button>
        )}
        {aiOn && (
          <fieldset className="canon-extract" disabled={busy}>
            <PickerField options={scenes} placeholder={EXTRACT_PLACEHOLDER} closeOnPick onPick={(id) => void runExtraction(id)} />
          </fieldset>
        )}
        {filter.length > 0 && (
          <select className="canon-filter" aria-label="Fakty o" value={subject ?? ""} onChange={(e) => setChosen(e.target.value || null)}>
            <option value="">{ALL_FACTS}</option>
            {filter.map((f) => (
              <option key={f.id} value={f.id}>
                {f.label}
              </option>
            ))}
          </select>
        )}
      </div>
      <RunLine tab="kanon" />
      {editing === "new" && (
        <div className="fact-new">
          <FactForm onDone={() => setEditing(null)} />
        </div>
      )}
      {sections.proposed.length > 0 && (
        <section className="canon-section proposed">
          <h3>Propozycje AI do przejrzenia ({sections.proposed.length})</h3>
          {list(sections.proposed)}
        </section>
      )}
      <section className="canon-section confirmed">
        <h3>Zatwierdzone ({sections.confirmed.length})</h3>
        {sections.confirmed.length === 0 ? <p className="cons-empty">{NO_CONFIRMED}</p> : list(sections.confirmed)}
      </section>
      {sections.rejected.length > 0 && (
        <section className="canon-section rejected">
          <h3>
            <button type="button" className="canon-fold" aria-expanded={showRejected} onClick={() => setShowRejected(!showRejected)}>
              <span className="canon-fold-mark" aria-hidden="true">
                {showRejected ? "▾" : "▸"}
              </span>
              Odrzucone ({sections.rejected.length})
            </button>
          </h3>
          {showRejected && list(sections.rejected)}
        </section>
      )}
    </div>
  );
}
