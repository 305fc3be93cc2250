// How a card is named wherever it is shown: in lists, chips and mentions.

export interface NamedCard {
  kind: string;
  name: string;
}

/** The card's trimmed name, a stand-in for a blank one, "(usunięte)" for a card that is gone. */
export function cardDisplayName(card: NamedCard | null | undefined): string {
  if (!card) return "(usunięte)";
  const name = card.name.trim();
  if (name) return name;
  return card.kind === "notatka" ? "Notatka bez tytułu" : "Bez nazwy";
}
