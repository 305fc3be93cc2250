// The kinds of cards, the types of their fields, and the words the program
// uses for them.
import type { CardKind } from "./records";

export interface KindLabels {
  singular: string;
  plural: string;
  add: string;
}

export const CARD_KINDS: readonly CardKind[] = Object.freeze(["postac", "swiat", "notatka", "watek"]);

export const CARD_KIND_LABELS: Readonly<Record<CardKind, KindLabels>> = Object.freeze({
  postac: { singular: "Postać", plural: "Postacie", add: "Nowa postać" },
  swiat: { singular: "Element świata", plural: "Świat", add: "Nowy element" },
  notatka: { singular: "Notatka", plural: "Notatki", add: "Nowa notatka" },
  watek: { singular: "Wątek", plural: "Wątki", add: "Nowy wątek" },
});

export function isCardKind(kind: string): kind is CardKind {
  return (CARD_KINDS as readonly string[]).includes(kind);
}

/** The singular label of a kind; an unknown kind is shown as stored. */
export function kindSingular(kind: string): string {
  return isCardKind(kind) ? CARD_KIND_LABELS[kind].singular : kind;
}

export type FieldType = "text" | "long" | "select";

export const FIELD_TYPE_LABELS: Readonly<Record<FieldType, string>> = Object.freeze({
  text: "krótki tekst",
  long: "dłuższy tekst",
  select: "wybór z listy",
});

/** The main view that shows the cards of a kind. */
export const VIEW_OF_KIND: Readonly<Record<CardKind, string>> = Object.freeze({
  postac: "postacie",
  swiat: "swiat",
  notatka: "notatki",
  watek: "plan",
});

/** The card kind shown by a card view, or null for the other views. */
export function kindOfView(view: string): CardKind | null {
  if (view === "postacie") return "postac";
  if (view === "swiat") return "swiat";
  if (view === "notatki") return "notatka";
  return null;
}

/** Seeded templates the views refer to by id. */
export const CHARACTER_TEMPLATE = "t-postac";
export const PLACE_TEMPLATE = "t-lokacja";
export const NOTE_TEMPLATE = "t-notatka";
export const THREAD_TEMPLATE = "t-watek";
