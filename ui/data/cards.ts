// Cards: characters, world elements, notes and threads (rows of `entity`).
// Each operation writes the project first and changes the state after the
// write succeeded. Updates of one card run one after another on the card's
// own chain, each starting from the card as the previous one left it.
import { host, type Statement } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { readStoredDoc } from "../doc/stored_doc";
import { getState, setPlanMode, setState, type AppState } from "./app_state";
import { VIEW_OF_KIND, isCardKind } from "./card_kinds";
import { newId, now } from "./ids";
import { keyBetween } from "./order_keys";
import type { Card, CardKind, RecordMap } from "./records";
import { notePlainTextChanged } from "./plain_text_changes";
import { flushAll, scheduleDocSave } from "./save_queue";

export { loadCards } from "./load_project";
export { cardDisplayName } from "../doc/card_names";

export const PROJECT_CHANGED = "Projekt zmienił się przed zapisem kartoteki.";
export const CARD_MISSING = "Nie znaleziono kartoteki.";
/** A JSON column the program could not read is kept as stored; writing over it is refused. */
export const UNREADABLE_KEPT = "Tej części zapisu nie da się odczytać z pliku projektu; program jej nie nadpisze.";

export type CardChanges = Partial<Pick<Card, "name" | "values" | "extra" | "tags" | "folder" | "templateId">>;

/** The key after the largest key among all cards of the kind, trashed ones included. */
function keyAfterKind(entities: RecordMap<Card>, kind: string): string {
  let last: string | null = null;
  for (const card of Object.values(entities)) {
    if (card.kind === kind && (last === null || card.sortKey > last)) last = card.sortKey;
  }
  return keyBetween(last, null);
}

/** Makes a card at the end of its kind and returns its id. */
export async function createCard(kind: string, templateId: string | null, name = "", folder = ""): Promise<string> {
  const time = now();
  const card: Card = {
    id: newId(time),
    kind,
    name,
    values: {},
    extra: [],
    templateId,
    tags: [],
    folder,
    sortKey: keyAfterKind(getState().entities, kind),
    deletedAt: null,
  };
  await host.exec([
    {
      sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      params: [card.id, kind, name, JSON.stringify({ values: {}, extra: [] }), templateId, "[]", folder, card.sortKey, time, time],
    },
  ]);
  setState((s) => ({ entities: { ...s.entities, [card.id]: card } }));
  return card.id;
}

const chains = new Map<string, Promise<void>>();

/** Runs task after every earlier task of the card has settled, failed ones included. */
function onCardChain<T>(id: string, task: () => Promise<T>): Promise<T> {
  const previous = chains.get(id) ?? Promise.resolve();
  const result = previous.then(task);
  const tail = result.then(
    () => undefined,
    () => undefined,
  );
  chains.set(id, tail);
  void tail.then(() => {
    if (chains.get(id) === tail) chains.delete(id);
  });
  return result;
}

function withCard(s: AppState, id: string, change: (card: Card) => Card): Partial<AppState> {
  const card = s.entities[id];
  return card ? { entities: { ...s.entities, [id]: change(card) } } : {};
}

/**
 * Writes a change of a card: a partial record, or a function computing one
 * from the card as it is when the write starts. Fails, changing nothing, when
 * another project was opened meanwhile or the card is gone.
 */
export function updateCard(id: string, changes: CardChanges | ((card: Card) => CardChanges)): Promise<void> {
  const projectPath = getState().project?.path ?? null;
  return onCardChain(id, async () => {
    const state = getState();
    if ((state.project?.path ?? null) !== projectPath) throw new Error(PROJECT_CHANGED);
    const card = state.entities[id];
    if (!card) throw new Error(CARD_MISSING);
    const change = typeof changes === "function" ? changes(card) : changes;
    const next: Card = { ...card, ...change };
    const unparsed = card.unparsed ?? {};
    const sets = ["name = ?", "folder = ?", "template_id = ?", "updated_at = ?"];
    const params: (string | number | null)[] = [next.name, next.folder, next.templateId, now()];
    if (unparsed.fields === undefined) {
      sets.push("fields = ?");
      params.push(JSON.stringify({ values: next.values, extra: next.extra }));
    } else if (change.values !== undefined || change.extra !== undefined) {
      throw new Error(UNREADABLE_KEPT);
    }
    if (unparsed.tags === undefined) {
      sets.push("tags = ?");
      params.push(JSON.stringify(next.tags));
    } else if (change.tags !== undefined) {
      throw new Error(UNREADABLE_KEPT);
    }
    await host.exec([{ sql: `UPDATE entity SET ${sets.join(", ")} WHERE id = ?`, params: [...params, id] }]);
    const { name, values, extra, tags, folder, templateId } = next;
    setState((s) => withCard(s, id, (c) => ({ ...c, name, values, extra, tags, folder, templateId })));
  });
}

/** Sets one field value of a card. */
export function setCardValue(id: string, fieldId: string, value: string): Promise<void> {
  return updateCard(id, (card) => ({ values: { ...card.values, [fieldId]: value } }));
}

/** Moves a card to the trash; its links stay, so restoring brings them back. */
export function trashCard(id: string): Promise<void> {
  return onCardChain(id, async () => {
    const time = now();
    await host.exec([{ sql: "UPDATE entity SET deleted_at = ? WHERE id = ?", params: [time, id] }]);
    setState((s) => {
      const card = s.entities[id];
      if (!card) return {};
      const kind = card.kind;
      const clearSel = isCardKind(kind) && s.entitySel[kind] === id;
      return {
        ...withCard(s, id, (c) => ({ ...c, deletedAt: time })),
        ...(clearSel ? { entitySel: { ...s.entitySel, [kind]: null } } : {}),
      };
    });
  });
}

export function restoreCard(id: string): Promise<void> {
  return onCardChain(id, async () => {
    await host.exec([{ sql: "UPDATE entity SET deleted_at = NULL WHERE id = ?", params: [id] }]);
    setState((s) => withCard(s, id, (c) => ({ ...c, deletedAt: null })));
  });
}

/** Deletes a card for ever with every link to or from it. Map markers and canon subjects naming it stay. */
export function purgeCard(id: string): Promise<void> {
  return onCardChain(id, async () => {
    const statements: Statement[] = [
      { sql: "DELETE FROM link WHERE from_id = ? OR to_id = ?", params: [id, id] },
      { sql: "DELETE FROM entity WHERE id = ?", params: [id] },
    ];
    await host.exec(statements);
    setState((s) => {
      const entities = { ...s.entities };
      delete entities[id];
      const links = Object.fromEntries(Object.entries(s.links).filter(([, l]) => l.fromId !== id && l.toId !== id));
      const entitySel = Object.fromEntries(
        Object.entries(s.entitySel).map(([kind, sel]) => [kind, sel === id ? null : sel]),
      ) as AppState["entitySel"];
      return { entities, links, entitySel };
    });
  });
}

/**
 * The card's description, or null when it has none. A stored text the editor
 * cannot read fails with a BrokenDocError that keeps it, so nothing saves over it.
 */
export async function loadCardBody(id: string): Promise<DocJSON | null> {
  const rows = await host.query("SELECT body, body_plain FROM entity WHERE id = ?", [id]);
  const body = rows[0]?.body;
  if (body == null || body === "") return null;
  return readStoredDoc(String(body), String(rows[0]!.body_plain ?? ""));
}

export async function saveCardBody(id: string, doc: DocJSON, plain: string): Promise<void> {
  await host.exec([
    {
      sql: "UPDATE entity SET body = ?, body_plain = ?, updated_at = ? WHERE id = ?",
      params: [JSON.stringify(doc), plain, now(), id],
    },
  ]);
  notePlainTextChanged(id);
}

/** The save-queue key of a card's description. */
export function cardBodyKey(id: string): string {
  return "entity:" + id;
}

/** Schedules the description's save with the editors' delay; document and text are taken when it runs. */
export function scheduleCardBodySave(id: string, getDoc: () => DocJSON, getPlain: () => string): void {
  scheduleDocSave(cardBodyKey(id), getDoc, getPlain, (doc, plain) => saveCardBody(id, doc, plain));
}

/** Selects a card in its kind's view and leaves the trash. */
export function selectCard(kind: CardKind, id: string | null): void {
  setState((s) => ({ entitySel: { ...s.entitySel, [kind]: id }, showTrash: false }));
}

/** Shows a card: pending saves first, then its kind's view with the card selected. */
export async function openCard(id: string): Promise<void> {
  await flushAll();
  const card = getState().entities[id];
  if (!card || !isCardKind(card.kind)) return;
  selectCard(card.kind, id);
  if (card.kind === "watek") setPlanMode("watki");
  setState({ view: VIEW_OF_KIND[card.kind], showTrash: false });
}

/** Trashed cards, newest first, for the common trash list. */
export function trashedCards(entities: RecordMap<Card>): Card[] {
  return Object.values(entities)
    .filter((c) => c.deletedAt !== null)
    .sort((a, b) => b.deletedAt! - a.deletedAt!);
}
