// What a map's markers point at: the world elements offered for a new marker
// and how a marker's card is shown.
import { cardDisplayName } from "../doc/card_names";
import { PLACE_TEMPLATE } from "./card_kinds";
import { NO_CATEGORY, liveCards, sortByDisplayName } from "./card_list";
import type { Card, RecordMap, Template } from "./records";

export interface PlaceOption {
  id: string;
  label: string;
  hint: string;
}

/**
 * The non-trashed world elements, locations first and then the rest, each
 * part by display name in Polish order, with the category's name as hint.
 */
export function placeOptions(entities: RecordMap<Card>, templates: RecordMap<Template>): PlaceOption[] {
  const sorted = sortByDisplayName(liveCards(entities, "swiat"));
  const places = sorted.filter((c) => c.templateId === PLACE_TEMPLATE);
  const others = sorted.filter((c) => c.templateId !== PLACE_TEMPLATE);
  return [...places, ...others].map((card) => ({
    id: card.id,
    label: cardDisplayName(card),
    hint: (card.templateId !== null ? templates[card.templateId]?.name : undefined) ?? NO_CATEGORY,
  }));
}

export interface MarkerLook {
  name: string;
  /** The card is in the trash or deleted for ever. */
  gone: boolean;
}

export function markerLook(entityId: string, entities: RecordMap<Card>): MarkerLook {
  const card = entities[entityId];
  return { name: cardDisplayName(card), gone: !card || card.deletedAt !== null };
}
