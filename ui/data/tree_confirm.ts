// The questions asked before a tree node goes to the trash or is deleted for
// ever. The dialogs belong to the views; the texts are made here.
import type { RecordMap, TextStats } from "./records";
import { displayTitle, scenesInOrder, subtreeWords, type NodeMap } from "./tree_rules";
import { wordsLabel } from "../doc/text_measures";

export interface Confirmation {
  title: string;
  text: string;
  confirm: string;
  cancel: string;
}

const WHAT: Readonly<Record<string, string>> = { scene: "scenę", chapter: "rozdział", act: "akt" };

export function trashConfirmation(nodes: NodeMap, stats: RecordMap<TextStats>, id: string): Confirmation {
  const node = nodes[id]!;
  const what = `${WHAT[node.kind] ?? node.kind} „${displayTitle(node, nodes)}”`;
  const scenes = scenesInOrder(nodes, id);
  const n = scenes.length;
  const withScenes = node.kind !== "scene" && n > 0 ? ` razem z ${n} ${n === 1 ? "sceną" : "scenami"}` : "";
  const words = scenes.reduce((sum, s) => sum + (stats[s.id]?.words ?? 0), 0);
  const wordsPart = words > 0 ? ` (${wordsLabel(words)})` : "";
  return {
    title: "Przenieść do kosza?",
    text: `Przenieść do kosza ${what}${withScenes}${wordsPart}?\n\nZ kosza (na dole lewego panelu) można wszystko przywrócić.`,
    confirm: "Do kosza",
    cancel: "Anuluj",
  };
}

/** The question before deleting for ever; `detail` follows the title (for a tree node, its words in parentheses). */
export function purgeConfirmation(title: string, detail = ""): Confirmation {
  return {
    title: "Usunąć na zawsze?",
    text: `„${title}” zostanie usunięte na zawsze${detail}. Tego nie da się cofnąć (poza przywróceniem całego projektu z kopii zapasowej).`,
    confirm: "Usuń na zawsze",
    cancel: "Anuluj",
  };
}

export function nodePurgeConfirmation(nodes: NodeMap, stats: RecordMap<TextStats>, id: string): Confirmation {
  const node = nodes[id]!;
  return purgeConfirmation(displayTitle(node, nodes), ` (${wordsLabel(subtreeWords(nodes, stats, id))})`);
}
