// The categories of comments and their labels. The assistant's editorial
// comments use the first nine; the consistency check adds its own; the
// author's notes are "autor".
import type { CommentKind } from "../doc/ai_comment_mark";

export const AUTHOR_CATEGORY = "autor";

/** What the assistant may answer when it comments a text. */
export const COMMENT_CATEGORIES = [
  "ortografia",
  "interpunkcja",
  "styl",
  "powtorzenia",
  "dialogi",
  "logika",
  "spojnosc",
  "postacie",
  "chronologia",
] as const;

export const CATEGORY_LABELS: Readonly<Record<string, string>> = Object.freeze({
  ortografia: "Ortografia",
  interpunkcja: "Interpunkcja",
  styl: "Styl",
  powtorzenia: "Powtórzenia",
  dialogi: "Dialogi",
  logika: "Logika wydarzeń",
  spojnosc: "Spójność",
  postacie: "Zachowanie postaci",
  chronologia: "Chronologia",
  wiedza: "Wiedza postaci",
  swiat: "Zasady świata",
  autor: "Moja uwaga",
});

/** The label of a category; one this program does not know is shown as it is stored. */
export function categoryLabel(category: string): string {
  return Object.hasOwn(CATEGORY_LABELS, category) ? CATEGORY_LABELS[category]! : category;
}

/** The kind of a comment's anchor: the author's notes are told apart from everything the assistant wrote. */
export function anchorKind(category: string): CommentKind {
  return category === AUTHOR_CATEGORY ? "autor" : "ai";
}
