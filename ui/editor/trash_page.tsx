// The trash page in the centre of the window: trashed tree nodes and cards,
// newest first, to bring back or to delete for ever.
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import { cardPurgeConfirmation } from "../data/card_confirm";
import { cardDisplayName } from "../doc/card_names";
import { kindSingular } from "../data/card_kinds";
import { purgeCard, restoreCard, trashedCards } from "../data/cards";
import { reportError } from "../data/errors";
import type { Card, RecordMap, TreeNode } from "../data/records";
import { wordsLabel } from "../doc/text_measures";
import { nodePurgeConfirmation, type Confirmation } from "../data/tree_confirm";
import { purgeNode, restoreNode } from "../data/tree_ops";
import { displayTitle, KIND_LABELS, subtreeWords, trashEntries, type NodeMap } from "../data/tree_rules";
import { confirmDialog } from "../host/dialogs";
import "./tree.css";

export const TRASH_LEAD =
  "Usunięte sceny, rozdziały, postacie, elementy świata i notatki czekają tutaj razem z całą treścią. Możesz je przywrócić w każdej chwili.";

type Entry = { node: TreeNode; card?: undefined; at: number } | { card: Card; node?: undefined; at: number };

/** The trash list: trashed nodes whose parent stayed, and trashed cards, newest first. */
export function trashList(nodes: NodeMap, entities: RecordMap<Card>): Entry[] {
  const entries: Entry[] = [
    ...trashEntries(nodes).map((node) => ({ node, at: node.deletedAt! })),
    ...trashedCards(entities).map((card) => ({ card, at: card.deletedAt! })),
  ];
  return entries.sort((a, b) => b.at - a.at);
}

function when(time: number): string {
  return new Date(time).toLocaleString("pl-PL");
}

async function ask(q: Confirmation): Promise<boolean> {
  return confirmDialog(q.text, { title: q.title, kind: "warning", okLabel: q.confirm, cancelLabel: q.cancel });
}

function TrashEntry({ entry }: { entry: Entry }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  let title: string;
  let meta: string;
  let restore: () => Promise<void>;
  let purge: () => Promise<void>;
  if (entry.node) {
    const node = entry.node;
    title = displayTitle(node, nodes);
    meta = `${KIND_LABELS[node.kind] ?? node.kind} · ${wordsLabel(subtreeWords(nodes, stats, node.id))}`;
    restore = () => restoreNode(node.id);
    purge = async () => {
      if (await ask(nodePurgeConfirmation(getState().nodes, getState().stats, node.id))) await purgeNode(node.id);
    };
  } else {
    const card = entry.card;
    title = cardDisplayName(card);
    meta = kindSingular(card.kind);
    restore = () => restoreCard(card.id);
    purge = async () => {
      if (await ask(cardPurgeConfirmation(card))) await purgeCard(card.id);
    };
  }
  return (
    <li className="trash-entry">
      <div className="trash-entry-text">
        <div className="trash-entry-title">{title}</div>
        <div className="trash-entry-meta">
          {meta} · usunięto {when(entry.at)}
        </div>
      </div>
      <button type="button" onClick={() => restore().catch(reportError)}>
        Przywróć
      </button>
      <button type="button" className="danger" onClick={() => purge().catch(reportError)}>
        Usuń na zawsze
      </button>
    </li>
  );
}

export function TrashPage() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const entities = useStore(appStore, (s) => s.entities);
  const entries = trashList(nodes, entities);
  return (
    <div className="trash-page">
      <h1>Kosz</h1>
      <p className="trash-lead">{TRASH_LEAD}</p>
      {entries.length === 0 ? (
        <p className="trash-lead">Kosz jest pusty.</p>
      ) : (
        <ul className="trash-list">
          {entries.map((entry) => (
            <TrashEntry key={entry.node ? entry.node.id : entry.card.id} entry={entry} />
          ))}
        </ul>
      )}
    </div>
  );
}
