// The left panel of a card view: the kind's cards, filtered by name or tag,
// grouped by category (world) or folder (notes).
import { memo, useDeferredValue, useMemo, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { appStore, setState } from "../data/app_state";
import { CARD_KIND_LABELS } from "../data/card_kinds";
import { EMPTY_LIST_TEXTS, cardGroups, liveCards, tagChips, type CardGroup } from "../data/card_list";
import { cardDisplayName } from "../doc/card_names";
import type { Card, CardKind } from "../data/records";
import { notableStatus } from "../data/relmap";
import { addCard, askTrashCard, defaultTemplate, showCard } from "./card_actions";
import { TemplateDialog } from "./template_dialog";
import "./cards.css";

const SETTINGS_TOOLTIP: Partial<Record<CardKind, string>> = {
  swiat: "Kategorie i ich pola",
  postac: "Pola kartoteki postaci",
};

export function CardListPanel({ kind }: { kind: CardKind }) {
  const entities = useStore(appStore, (s) => s.entities);
  const templates = useStore(appStore, (s) => s.templates);
  const selected = useStore(appStore, (s) => (s.showTrash ? null : s.entitySel[kind]));
  const charMap = useStore(appStore, (s) => s.charMap);
  const worldMap = useStore(appStore, (s) => s.worldMap);
  const [filter, setFilter] = useState("");
  const [tag, setTag] = useState<string | null>(null);
  const [dialog, setDialog] = useState(false);
  const typed = useDeferredValue(filter);

  const live = useMemo(() => liveCards(entities, kind), [entities, kind]);
  const chips = useMemo(() => tagChips(live), [live]);
  const groups = useMemo(() => cardGroups(kind, entities, templates, typed, tag), [kind, entities, templates, typed, tag]);
  const labels = CARD_KIND_LABELS[kind];
  const activeTag = tag !== null && chips.includes(tag) ? tag : null;

  return (
    <div className="card-list" data-kind={kind}>
      <div className="card-list-head">
        <h2>{labels.plural}</h2>
        {kind === "swiat" && (
          <button
            type="button"
            className={`head-toggle${worldMap ? " on" : ""}`}
            title="Mapa świata"
            aria-pressed={worldMap}
            onClick={() => setState({ worldMap: !worldMap, showTrash: false })}
          >
            🗺 mapa
          </button>
        )}
        {kind === "postac" && (
          <button
            type="button"
            className={`head-toggle${charMap ? " on" : ""}`}
            title="Mapa relacji postaci"
            aria-pressed={charMap}
            onClick={() => setState({ charMap: !charMap, showTrash: false })}
          >
            ⊙ mapa
          </button>
        )}
        {kind !== "notatka" && (
          <button type="button" className="icon-button" title={SETTINGS_TOOLTIP[kind]} aria-label={SETTINGS_TOOLTIP[kind]} onClick={() => setDialog(true)}>
            ⚙
          </button>
        )}
        <button
          type="button"
          className="icon-button add-card"
          title={labels.add}
          aria-label={labels.add}
          onClick={() => void addCard(kind, defaultTemplate(kind))}
        >
          +
        </button>
      </div>
      <div className="card-list-filter">
        <input type="text" value={filter} placeholder="Filtruj…" aria-label="Filtruj…" onChange={(e) => setFilter(e.target.value)} />
        {chips.length > 0 && (
          <div className="tag-chips">
            {chips.map((t) => (
              <button
                key={t}
                type="button"
                className={`tag-chip${activeTag === t ? " on" : ""}`}
                aria-pressed={activeTag === t}
                onClick={() => setTag(activeTag === t ? null : t)}
              >
                #{t}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="card-list-body" data-filter={typed}>
        {live.length === 0 && <p className="card-list-empty">{EMPTY_LIST_TEXTS[kind]}</p>}
        {(live.length > 0 || kind === "swiat") &&
          groups.map((group) => <Group key={group.key} kind={kind} group={group} selected={selected} />)}
      </div>
      {dialog && (kind === "postac" || kind === "swiat") && <TemplateDialog kind={kind} onClose={() => setDialog(false)} />}
    </div>
  );
}

function Group({ kind, group, selected }: { kind: CardKind; group: CardGroup; selected: string | null }) {
  return (
    <section className="card-group">
      {group.showHeader && (
        <div className="card-group-head">
          <span className="card-group-title">{group.title}</span>
          <button
            type="button"
            className="icon-button small"
            title="Dodaj tutaj"
            aria-label={`Dodaj tutaj: ${group.title}`}
            onClick={() => void addCard(kind, kind === "swiat" ? group.templateId : defaultTemplate(kind), group.folder)}
          >
            +
          </button>
        </div>
      )}
      <ul className="card-rows">
        {group.cards.map((card) => (
          <Row key={card.id} card={card} selected={card.id === selected} />
        ))}
      </ul>
    </section>
  );
}

const Row = memo(function Row({ card, selected }: { card: Card; selected: boolean }) {
  const status = notableStatus(card);
  const kind = card.kind as CardKind;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Delete" && e.target === e.currentTarget) {
      e.preventDefault();
      void askTrashCard(card.id);
    }
  };
  return (
    <li
      className={`card-row${selected ? " selected" : ""}`}
      tabIndex={0}
      role="button"
      aria-current={selected || undefined}
      onClick={() => void showCard(kind, card.id)}
      onKeyDown={onKey}
    >
      <span className={`card-row-name${card.name.trim() === "" ? " blank" : ""}`}>{cardDisplayName(card)}</span>
      {status && <span className="card-row-status">{status}</span>}
      <button
        type="button"
        className="icon-button small row-trash"
        title="Przenieś do kosza"
        aria-label="Przenieś do kosza"
        onClick={(e) => {
          e.stopPropagation();
          void askTrashCard(card.id);
        }}
      >
        🗑
      </button>
    </li>
  );
});
