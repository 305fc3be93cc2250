// The form of one canon fact, new or edited: its sentence, kind, the scenes
// it holds from and until (in the world's chronology) and what it concerns.
import { useMemo, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import { createFact, FACT_KINDS, factSceneChoices, updateFact, type FactChanges } from "../../data/canon";
import { kindSingular } from "../../data/card_kinds";
import { reportError } from "../../data/errors";
import type { CanonFact, Card, RecordMap } from "../../data/records";
import { cardDisplayName } from "../../doc/card_names";
import { Chip } from "../../editor/fields/chip";
import { PickerField, type PickerOption } from "../../editor/fields/picker_field";

export const FACT_PLACEHOLDER = "Fakt, np. „Ojciec Miry ginie w pożarze”";
export const SUBJECT_PLACEHOLDER = "dotyczy (postać, miejsce, przedmiot…)";
export const CHRONOLOGY_HINT = "„Od” i „do” liczone są w chronologii świata (oś czasu), nie w kolejności książki.";

const collator = new Intl.Collator("pl");

/** The cards a fact may concern: not trashed, not notes, not chosen yet; by name. */
function subjectOptions(entities: RecordMap<Card>, chosen: readonly string[]): PickerOption[] {
  return Object.values(entities)
    .filter((c) => c.deletedAt === null && c.kind !== "notatka" && !chosen.includes(c.id))
    .map((c) => ({ id: c.id, label: cardDisplayName(c), hint: kindSingular(c.kind) }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export interface FactFormProps {
  /** The fact being edited; none for a new one. */
  fact?: CanonFact;
  onDone: () => void;
}

export function FactForm({ fact, onDone }: FactFormProps) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const entities = useStore(appStore, (s) => s.entities);
  const [text, setText] = useState(fact?.text ?? "");
  const [kind, setKind] = useState(fact?.kind ?? "stan");
  const [from, setFrom] = useState<string | null>(fact?.validFrom ?? null);
  const [to, setTo] = useState<string | null>(fact?.validTo ?? null);
  const [subjects, setSubjects] = useState<string[]>(fact?.subjects ?? []);
  const [saving, setSaving] = useState(false);
  const blank = text.trim() === "";

  // A start or end in the trash stays on offer (as "#? title") while the fact
  // still points at it, so a fix of the wording does not lose it.
  const fromChoices = useMemo(() => factSceneChoices(nodes, [fact?.validFrom ?? null]), [nodes, fact?.validFrom]);
  const toChoices = useMemo(() => factSceneChoices(nodes, [fact?.validTo ?? null]), [nodes, fact?.validTo]);
  const options = useMemo(() => subjectOptions(entities, subjects), [entities, subjects]);
  const kinds = FACT_KINDS.some((k) => k.key === kind) ? FACT_KINDS : [...FACT_KINDS, { key: kind, label: kind, hint: "" }];

  const save = async () => {
    if (blank || saving) return;
    setSaving(true);
    try {
      const trimmed = text.trim();
      if (fact) {
        const changes: FactChanges = { text: trimmed, kind, validFrom: from, validTo: to };
        // Subjects go along only when they changed: a list the program could not read stays as stored.
        if (!sameList(subjects, fact.subjects)) changes.subjects = subjects;
        await updateFact(fact.id, changes);
      } else {
        await createFact({
          text: trimmed,
          kind,
          subjects,
          sourceScene: from,
          validFrom: from,
          validTo: to,
          status: "confirmed",
          origin: "author",
          note: "",
        });
      }
      onDone();
    } catch (error) {
      reportError(error);
      setSaving(false);
    }
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void save();
    } else if (e.key === "Escape") {
      e.preventDefault();
      onDone();
    }
  };

  return (
    <div className="fact-form" data-fact-id={fact?.id}>
      <input
        type="text"
        className="fact-form-text"
        autoFocus
        value={text}
        placeholder={FACT_PLACEHOLDER}
        aria-label="Treść faktu"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <div className="fact-form-row">
        <label className="fact-form-field">
          <span>rodzaj</span>
          <select value={kind} onChange={(e) => setKind(e.target.value)} aria-label="Rodzaj faktu">
            {kinds.map((k) => (
              <option key={k.key} value={k.key} title={k.hint || undefined}>
                {k.hint ? `${k.label} — ${k.hint}` : k.label}
              </option>
            ))}
          </select>
        </label>
        <label className="fact-form-field">
          <span>obowiązuje od</span>
          <select value={from ?? ""} onChange={(e) => setFrom(e.target.value || null)} aria-label="obowiązuje od">
            <option value="">zawsze</option>
            {fromChoices.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <label className="fact-form-field">
          <span>do</span>
          <select value={to ?? ""} onChange={(e) => setTo(e.target.value || null)} aria-label="do">
            <option value="">końca</option>
            {toChoices.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="fact-form-subjects">
        {subjects.map((id) =>
          entities[id] ? (
            <Chip key={id} text={cardDisplayName(entities[id])} onRemove={() => setSubjects((list) => list.filter((s) => s !== id))} />
          ) : null,
        )}
        <div className="fact-form-picker">
          <PickerField
            options={options}
            placeholder={SUBJECT_PLACEHOLDER}
            onPick={(id) => setSubjects((list) => (list.includes(id) ? list : [...list, id]))}
          />
        </div>
      </div>
      <p className="fact-form-hint">{CHRONOLOGY_HINT}</p>
      <div className="fact-form-actions">
        <button type="button" className="primary" disabled={blank || saving} onClick={() => void save()}>
          Zapisz
        </button>
        <button type="button" onClick={onDone}>
          Anuluj
        </button>
      </div>
    </div>
  );
}
