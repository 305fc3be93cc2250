// A group of the inspector's links from a scene to cards of one kind: chips
// for the linked cards and a picker that links another card or makes one.
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import { cardDisplayName } from "../doc/card_names";
import { CHARACTER_TEMPLATE, PLACE_TEMPLATE, THREAD_TEMPLATE } from "../data/card_kinds";
import { createCard, openCard } from "../data/cards";
import { reportError } from "../data/errors";
import { createLink, deleteLink } from "../data/links";
import type { Card, CardKind, Link, RecordMap, Template } from "../data/records";
import { templatesOf } from "../data/templates";
import { Chip } from "./fields/chip";
import { PickerField, type PickerOption } from "./fields/picker_field";

export interface LinkGroupSpec {
  label: string;
  kind: CardKind;
  type: string;
  placeholder: string;
}

export const LINK_GROUPS: readonly LinkGroupSpec[] = [
  { label: "Postacie w scenie", kind: "postac", type: "scena-postac", placeholder: "dodaj postać…" },
  { label: "Miejsce akcji", kind: "swiat", type: "scena-miejsce", placeholder: "dodaj miejsce…" },
  { label: "Wątki", kind: "watek", type: "scena-watek", placeholder: "dodaj wątek…" },
];

const collator = new Intl.Collator("pl");

/** Cards of the kind outside the trash and not yet linked: locations first, then by name. */
export function linkOptions(
  entities: RecordMap<Card>,
  templates: RecordMap<Template>,
  linkedIds: ReadonlySet<string>,
  kind: CardKind,
): PickerOption[] {
  return Object.values(entities)
    .filter((c) => c.kind === kind && c.deletedAt === null && !linkedIds.has(c.id))
    .map((card) => ({ card, name: cardDisplayName(card), place: card.templateId === PLACE_TEMPLATE }))
    .sort((a, b) => (a.place !== b.place ? (a.place ? -1 : 1) : collator.compare(a.name, b.name)))
    .map(({ card, name }) => {
      const template = kind === "swiat" && card.templateId !== null ? templates[card.templateId] : undefined;
      return template ? { id: card.id, label: name, hint: template.name } : { id: card.id, label: name };
    });
}

/** The template a card made from the picker gets. */
export function templateForNew(kind: CardKind): string | null {
  if (kind === "postac") return CHARACTER_TEMPLATE;
  if (kind === "watek") return THREAD_TEMPLATE;
  if (kind === "swiat") {
    if (getState().templates[PLACE_TEMPLATE]) return PLACE_TEMPLATE;
    return templatesOf("swiat")[0]?.id ?? null;
  }
  return null;
}

export function linksOf(links: RecordMap<Link>, sceneId: string, type: string): Link[] {
  return Object.values(links).filter((l) => l.fromId === sceneId && l.type === type);
}

export function LinkGroup({ sceneId, spec }: { sceneId: string; spec: LinkGroupSpec }) {
  const links = useStore(appStore, (s) => s.links);
  const entities = useStore(appStore, (s) => s.entities);
  const templates = useStore(appStore, (s) => s.templates);
  const own = linksOf(links, sceneId, spec.type);
  const options = linkOptions(entities, templates, new Set(own.map((l) => l.toId)), spec.kind);
  const link = (cardId: string) => createLink(sceneId, cardId, spec.type).catch(reportError);
  return (
    <div className="inspector-field">
      <div className="inspector-label">{spec.label}</div>
      {own.length > 0 && (
        <div className="chips">
          {own.map((l) => {
            const card = entities[l.toId];
            return (
              <Chip
                key={l.id}
                text={cardDisplayName(card)}
                hint={card && card.deletedAt !== null ? "w koszu" : undefined}
                onOpen={() => void openCard(l.toId).catch(reportError)}
                onRemove={() => void deleteLink(l.id).catch(reportError)}
              />
            );
          })}
        </div>
      )}
      <PickerField
        options={options}
        placeholder={spec.placeholder}
        label={spec.label}
        onPick={(id) => void link(id)}
        onCreate={(name) =>
          void createCard(spec.kind, templateForNew(spec.kind), name)
            .then(link)
            .catch(reportError)
        }
      />
    </div>
  );
}
