// What the card views do on the author's behalf: add, select, trash. Every
// failure goes to the error display.
import { getState, setState } from "../data/app_state";
import { cardTrashConfirmation } from "../data/card_confirm";
import { CHARACTER_TEMPLATE, NOTE_TEMPLATE } from "../data/card_kinds";
import { createCard, selectCard, trashCard } from "../data/cards";
import { reportError } from "../data/errors";
import type { CardKind } from "../data/records";
import { flushAll } from "../data/save_queue";
import { templatesOf } from "../data/templates";
import { confirmDialog } from "../host/dialogs";

/** The template a new card of a kind gets from the list's "+". */
export function defaultTemplate(kind: CardKind): string | null {
  if (kind === "postac") return CHARACTER_TEMPLATE;
  if (kind === "notatka") return NOTE_TEMPLATE;
  return templatesOf(kind)[0]?.id ?? null;
}

let nameToFocus: string | null = null;

/** Whether the card was just added here, so its page should take the focus in its name (asked once). */
export function takeNameFocus(id: string): boolean {
  if (nameToFocus !== id) return false;
  nameToFocus = null;
  return true;
}

/** Adds a card and shows its page. */
export async function addCard(kind: CardKind, templateId: string | null, folder = ""): Promise<void> {
  try {
    await flushAll();
    const id = await createCard(kind, templateId, "", folder);
    nameToFocus = id;
    selectCard(kind, id);
    setState({ charMap: false, worldMap: false });
  } catch (error) {
    reportError(error);
  }
}

/** A click on a list row: pending saves first, then the card, out of the trash and the maps. */
export async function showCard(kind: CardKind, id: string): Promise<void> {
  try {
    await flushAll();
    selectCard(kind, id);
    setState({ charMap: false, worldMap: false, showTrash: false });
  } catch (error) {
    reportError(error);
  }
}

/** Asks, then moves the card to the trash. */
export async function askTrashCard(id: string): Promise<void> {
  try {
    await flushAll();
    const card = getState().entities[id];
    if (!card) return;
    const q = cardTrashConfirmation(card);
    if (!(await confirmDialog(q.text, { title: q.title, okLabel: q.confirm, cancelLabel: q.cancel, kind: "warning" }))) return;
    await trashCard(id);
  } catch (error) {
    reportError(error);
  }
}

/** Runs an operation of a view, sending its failure to the error display. */
export function run(operation: Promise<unknown>): void {
  operation.catch(reportError);
}
