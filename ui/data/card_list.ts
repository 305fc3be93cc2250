// The card list of a card view: the filter, the tag chips and the groups,
// as pure functions over the state's cards and templates.
import { cardDisplayName } from "../doc/card_names";
import type { Card, RecordMap, Template } from "./records";
import { templatesOf } from "./templates";
import { normalizeForSearch } from "../doc/text_measures";

const collator = new Intl.Collator("pl");

export function comparePl(a: string, b: string): number {
  return collator.compare(a, b);
}

/** Cards sorted by display name with Polish collation. */
export function sortByDisplayName(cards: readonly Card[]): Card[] {
  return cards
    .map((card) => ({ card, name: cardDisplayName(card) }))
    .sort((a, b) => collator.compare(a.name, b.name) || (a.card.id < b.card.id ? -1 : 1))
    .map((x) => x.card);
}

interface Folded {
  name: string;
  tags: string[];
}

// Cards are replaced, never changed, so the folded forms can be kept per card object.
const foldedCache = new WeakMap<Card, Folded>();

function folded(card: Card): Folded {
  let f = foldedCache.get(card);
  if (!f) {
    f = { name: normalizeForSearch(card.name), tags: card.tags.map(normalizeForSearch) };
    foldedCache.set(card, f);
  }
  return f;
}

/** Whether a card passes the typed filter (name or a tag holds it, folded) and the chosen tag (exactly). */
export function passesFilter(card: Card, filter: string, tag: string | null): boolean {
  if (tag !== null && !card.tags.includes(tag)) return false;
  const wanted = normalizeForSearch(filter);
  if (wanted === "") return true;
  const f = folded(card);
  return f.name.includes(wanted) || f.tags.some((t) => t.includes(wanted));
}

/** The non-trashed cards of a kind. */
export function liveCards(entities: RecordMap<Card>, kind: string): Card[] {
  return Object.values(entities).filter((c) => c.kind === kind && c.deletedAt === null);
}

/** Every tag used by a non-trashed card of the kind, in Polish order. */
export function tagChips(cards: readonly Card[]): string[] {
  const tags = new Set<string>();
  for (const card of cards) for (const tag of card.tags) tags.add(tag);
  return [...tags].sort(comparePl);
}

export interface CardGroup {
  key: string;
  /** Null for the single untitled group of characters. */
  title: string | null;
  showHeader: boolean;
  /** Where "Dodaj tutaj" adds: the category of world elements, the folder of notes. */
  templateId: string | null;
  folder: string;
  cards: Card[];
}

export const NO_CATEGORY = "Bez kategorii";
export const NO_FOLDER = "Bez folderu";

// The state's card map is replaced on every change, so a sorted list per map
// and kind stays right; typing in the filter then only filters, never sorts.
const sortedCache = new WeakMap<RecordMap<Card>, Map<string, Card[]>>();

/** The non-trashed cards of a kind in display-name order, sorted once per state. */
export function sortedLiveCards(entities: RecordMap<Card>, kind: string): Card[] {
  let byKind = sortedCache.get(entities);
  if (!byKind) sortedCache.set(entities, (byKind = new Map()));
  let sorted = byKind.get(kind);
  if (!sorted) byKind.set(kind, (sorted = sortByDisplayName(liveCards(entities, kind))));
  return sorted;
}

/** The groups of the list: world elements by category, notes by folder, characters in one. */
export function cardGroups(
  kind: string,
  entities: RecordMap<Card>,
  templates: RecordMap<Template>,
  filter: string,
  tag: string | null,
): CardGroup[] {
  const shown = sortedLiveCards(entities, kind).filter((c) => passesFilter(c, filter, tag));
  if (kind === "swiat") {
    const categories = templatesOf("swiat", templates);
    const known = new Set(categories.map((t) => t.id));
    const groups: CardGroup[] = categories.map((t) => ({
      key: t.id,
      title: t.name,
      showHeader: true,
      templateId: t.id,
      folder: "",
      cards: shown.filter((c) => c.templateId === t.id),
    }));
    const loose = shown.filter((c) => c.templateId === null || !known.has(c.templateId));
    if (loose.length > 0) {
      groups.push({ key: "", title: NO_CATEGORY, showHeader: true, templateId: null, folder: "", cards: loose });
    }
    return groups;
  }
  if (kind === "notatka") {
    const folders = new Map<string, Card[]>();
    for (const card of shown) {
      const list = folders.get(card.folder);
      if (list) list.push(card);
      else folders.set(card.folder, [card]);
    }
    const names = [...folders.keys()].sort((a, b) => (a === "" ? -1 : b === "" ? 1 : comparePl(a, b)));
    const onlyLoose = names.length === 1 && names[0] === "";
    return names.map((folder) => ({
      key: folder,
      title: folder === "" ? NO_FOLDER : folder,
      showHeader: !onlyLoose,
      templateId: null,
      folder,
      cards: folders.get(folder)!,
    }));
  }
  return [{ key: "", title: null, showHeader: false, templateId: null, folder: "", cards: shown }];
}

export const EMPTY_LIST_TEXTS: Readonly<Record<string, string>> = Object.freeze({
  postac: "Nie ma jeszcze postaci. Kliknij +, żeby dodać pierwszą.",
  swiat: "Tu zbierzesz miejsca, frakcje, historię, magię i przedmioty. Kliknij + przy kategorii.",
  notatka: "Pomysły, inspiracje, fragmenty dialogów, problemy do rozwiązania. Kliknij +.",
});
