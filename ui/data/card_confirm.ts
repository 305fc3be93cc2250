// The questions asked before a card goes to the trash or is deleted for ever.
import { cardDisplayName } from "../doc/card_names";
import { kindSingular } from "./card_kinds";
import type { Card } from "./records";
import { purgeConfirmation, type Confirmation } from "./tree_confirm";

export function cardTrashConfirmation(card: Card): Confirmation {
  return {
    title: "Przenieść do kosza?",
    text: `Przenieść do kosza: ${kindSingular(card.kind).toLowerCase()} „${cardDisplayName(card)}”?\n\nZ kosza (na dole lewego panelu) można ją przywrócić razem z powiązaniami.`,
    confirm: "Do kosza",
    cancel: "Anuluj",
  };
}

export function cardPurgeConfirmation(card: Card): Confirmation {
  return purgeConfirmation(cardDisplayName(card));
}
