// The centre of a card view: the selected card's name, category, fields and
// description; or, with a map switched on, the relation map of characters or
// the maps of the world.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { CARD_KIND_LABELS } from "../data/card_kinds";
import { selectChoices, shownFields, newFieldId, type ShownField } from "../data/card_fields";
import { cardBodyKey, loadCardBody, saveCardBody, setCardValue, updateCard } from "../data/cards";
import type { Card, CardKind, FieldDef } from "../data/records";
import { templatesOf } from "../data/templates";
import { DocEditor } from "../editor/doc_editor";
import { AutoField } from "../editor/fields/auto_field";
import { run, takeNameFocus } from "./card_actions";
import { RelationMap } from "./relation_map";
import { WorldMapView } from "./world_map_view";
import "./cards.css";

const NAME_PLACEHOLDER: Record<CardKind, string> = {
  postac: "Imię i nazwisko",
  swiat: "Nazwa",
  notatka: "Tytuł notatki",
  watek: "Nazwa",
};

export const DETAILS_TITLE = "Szczegóły postaci / elementu świata (opcjonalne)";

export function CardCentre({ kind }: { kind: CardKind }) {
  const charMap = useStore(appStore, (s) => s.charMap);
  const worldMap = useStore(appStore, (s) => s.worldMap);
  if (kind === "postac" && charMap) return <RelationMap />;
  if (kind === "swiat" && worldMap) return <WorldMapView />;
  return <CardPage kind={kind} />;
}

export function CardPage({ kind }: { kind: CardKind }) {
  const card = useStore(appStore, (s) => {
    const id = s.entitySel[kind];
    const c = id === null ? undefined : s.entities[id];
    return c && c.deletedAt === null && c.kind === kind ? c : undefined;
  });
  if (!card) {
    return (
      <div className="card-page card-page-empty">
        <h1>{CARD_KIND_LABELS[kind].plural}</h1>
        <p>Wybierz coś z listy po lewej albo dodaj nowy element przyciskiem +.</p>
      </div>
    );
  }
  return <CardSheet key={card.id} card={card} kind={kind} />;
}

function CardSheet({ card, kind }: { card: Card; kind: CardKind }) {
  const nameField = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (takeNameFocus(card.id)) nameField.current?.querySelector("input")?.focus();
  }, [card.id]);
  const note = kind === "notatka";
  return (
    <article className={`card-page${note ? " card-page-note" : ""}`}>
      <div className="card-name" ref={nameField}>
        <AutoField
          value={card.name}
          label={NAME_PLACEHOLDER[kind]}
          placeholder={NAME_PLACEHOLDER[kind]}
          onSave={(name) => updateCard(card.id, { name })}
        />
      </div>
      {kind === "swiat" && <CategoryChoice card={card} />}
      {(kind === "postac" || kind === "swiat") && <Details card={card} />}
      {note ? (
        <div className="card-body card-body-full">
          <DescriptionEditor id={card.id} placeholder="Treść notatki…" compact={false} />
        </div>
      ) : (
        <section className="card-body">
          <h3 className="card-section-title">Opis i notatki</h3>
          <DescriptionEditor id={card.id} placeholder="Wszystko, co nie mieści się w polach powyżej…" compact />
        </section>
      )}
    </article>
  );
}

function DescriptionEditor({ id, placeholder, compact }: { id: string; placeholder: string; compact: boolean }) {
  return (
    <DocEditor
      docKey={cardBodyKey(id)}
      load={() => loadCardBody(id)}
      save={(doc, plain) => saveCardBody(id, doc, plain)}
      placeholder={placeholder}
      compact={compact}
    />
  );
}

function CategoryChoice({ card }: { card: Card }) {
  const templates = useStore(appStore, (s) => s.templates);
  const world = templatesOf("swiat", templates);
  const known = card.templateId !== null && world.some((t) => t.id === card.templateId);
  return (
    <label className="card-category">
      <span>Kategoria:</span>
      <select
        value={known ? card.templateId! : ""}
        onChange={(e) => run(updateCard(card.id, { templateId: e.target.value === "" ? null : e.target.value }))}
      >
        {world.map((t) => (
          <option key={t.id} value={t.id}>
            {t.name}
          </option>
        ))}
        <option value="">Bez kategorii</option>
      </select>
    </label>
  );
}

function Details({ card }: { card: Card }) {
  const templates = useStore(appStore, (s) => s.templates);
  const [open, setOpen] = useState(true);
  const [adding, setAdding] = useState(false);
  const fields = shownFields(card, templates);
  return (
    <section className={`card-details${open ? " open" : ""}`}>
      <button type="button" className="card-details-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="toggle-arrow">{open ? "▾" : "▸"}</span> {DETAILS_TITLE}
      </button>
      {open && (
        <div className="card-fields">
          {fields.map((f) => (
            <FieldRow key={f.field.id + ":" + f.origin} card={card} shown={f} />
          ))}
          {adding ? (
            <OwnFieldForm
              onAdd={(field) => {
                setAdding(false);
                run(updateCard(card.id, (c) => ({ extra: [...c.extra, field] })));
              }}
              onCancel={() => setAdding(false)}
            />
          ) : (
            <button type="button" className="link-button add-own-field" onClick={() => setAdding(true)}>
              + Dodaj pole tylko w tej kartotece
            </button>
          )}
        </div>
      )}
    </section>
  );
}

export function FieldRow({ card, shown }: { card: Card; shown: ShownField }) {
  const { field, origin } = shown;
  const value = card.values[field.id] ?? "";
  const id = `field-${card.id}-${field.id}`;
  return (
    <div className={`card-field card-field-${origin}`}>
      <div className="card-field-head">
        <label htmlFor={id} className="field-label">
          {field.label}
          {origin === "orphan" && (
            <span className="orphan-note" title="Tego pola nie ma już w szablonie, ale jego treść została zachowana.">
              {" "}
              (pole usunięte z szablonu)
            </span>
          )}
        </label>
        {origin === "own" && (
          <button
            type="button"
            className="icon-button small"
            title="Usuń to pole z tej kartoteki (treść zostanie zachowana)"
            aria-label="Usuń to pole z tej kartoteki (treść zostanie zachowana)"
            onClick={() => run(updateCard(card.id, (c) => ({ extra: c.extra.filter((f) => f.id !== field.id) })))}
          >
            ×
          </button>
        )}
      </div>
      {field.type === "select" ? (
        <select id={id} value={value} onChange={(e) => run(setCardValue(card.id, field.id, e.target.value))}>
          {selectChoices(field, value).map((choice) => (
            <option key={choice} value={choice}>
              {choice === "" ? "—" : choice}
            </option>
          ))}
        </select>
      ) : (
        <AutoField
          id={id}
          value={value}
          multiline={field.type === "long"}
          rows={2}
          onSave={(text) => setCardValue(card.id, field.id, text)}
        />
      )}
    </div>
  );
}

function OwnFieldForm({ onAdd, onCancel }: { onAdd: (field: FieldDef) => void; onCancel: () => void }) {
  const [name, setName] = useState("");
  const [type, setType] = useState<"long" | "text">("long");
  const add = () => {
    if (name.trim() !== "") onAdd({ id: newFieldId("own"), label: name.trim(), type });
  };
  return (
    <form
      className="own-field-form"
      onSubmit={(e) => {
        e.preventDefault();
        add();
      }}
    >
      <input
        type="text"
        autoFocus
        value={name}
        placeholder="Nazwa pola, np. Ulubiona broń"
        aria-label="Nazwa pola"
        onChange={(e) => setName(e.target.value)}
      />
      <select aria-label="Rodzaj pola" value={type} onChange={(e) => setType(e.target.value as "long" | "text")}>
        <option value="long">dłuższy tekst</option>
        <option value="text">krótki tekst</option>
      </select>
      <button type="submit" className="primary" disabled={name.trim() === ""}>
        Dodaj
      </button>
      <button type="button" onClick={onCancel}>
        Anuluj
      </button>
    </form>
  );
}
