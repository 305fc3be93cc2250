// What an import from Manuskript brought over and what it left behind, told
// to the author after the import and kept in the project as a note.
import type { DocJSON } from "../doc/doc";
import { formatNumber, pluralPl } from "../doc/text_measures";

export const MANUSKRIPT_REPORT_TITLE = "Import z programu Manuskript";

export interface ManuskriptReport {
  name: string;
  acts: number;
  chapters: number;
  scenes: number;
  characters: number;
  world: number;
  /** Names of the plots, which have no counterpart here. */
  plots: string[];
  /** Statuses and labels used by outline items, each with how many items had it. */
  statuses: Array<[string, number]>;
  labels: Array<[string, number]>;
  goals: number;
  revisions: number;
  /** Folders between an act and its chapters. */
  dropped: string[];
  unreadable: string[];
  recoded: string[];
}

const counted = (n: number, one: string, few: string, many: string) => `${formatNumber(n)} ${pluralPl(n, one, few, many)}`;
const quoted = (names: readonly string[]) => names.map((n) => `„${n}”`).join(", ");
const withCounts = (list: ReadonlyArray<[string, number]>) => list.map(([n, c]) => `„${n}” (${formatNumber(c)})`).join(", ");

/** "3 akty, 28 rozdziałów, 41 scen, 6 postaci i 12 elementów świata". */
export function carriedOver(r: ManuskriptReport): string {
  const parts = [
    counted(r.acts, "akt", "akty", "aktów"),
    counted(r.chapters, "rozdział", "rozdziały", "rozdziałów"),
    counted(r.scenes, "scena", "sceny", "scen"),
    counted(r.characters, "postać", "postacie", "postaci"),
    counted(r.world, "element świata", "elementy świata", "elementów świata"),
  ];
  return `${parts.slice(0, -1).join(", ")} i ${parts[parts.length - 1]}`;
}

/** One line per kind of thing that did not come over; none when everything did. */
export function leftBehind(r: ManuskriptReport): string[] {
  const lines: string[] = [];
  if (r.plots.length > 0) lines.push(`Wątki fabularne (${formatNumber(r.plots.length)}): ${quoted(r.plots)}.`);
  if (r.statuses.length > 0) lines.push(`Statusy: ${withCounts(r.statuses)}.`);
  if (r.labels.length > 0) lines.push(`Etykiety: ${withCounts(r.labels)}.`);
  if (r.goals > 0) lines.push(`Cele liczby słów: ${counted(r.goals, "element", "elementy", "elementów")} konspektu.`);
  if (r.revisions > 0) lines.push(`Historia tekstów: ${counted(r.revisions, "wersja", "wersje", "wersji")}.`);
  if (r.dropped.length > 0) lines.push(`Foldery pośrednie (ich rozdziały przeniesiono): ${quoted(r.dropped)}.`);
  if (r.unreadable.length > 0) lines.push(`Nieodczytane pliki (${formatNumber(r.unreadable.length)}): ${r.unreadable.join(", ")}.`);
  return lines;
}

export function reportLead(r: ManuskriptReport): string {
  return `Powieść „${r.name}”: ${carriedOver(r)}.`;
}

export function recodedNote(r: ManuskriptReport): string | null {
  return r.recoded.length > 0
    ? `Pliki w kodowaniu innym niż UTF-8, odczytane jako Windows-1250: ${r.recoded.join(", ")}.`
    : null;
}

const para = (text: string): DocJSON => ({ type: "paragraph", content: [{ type: "text", text }] });

/** The report as the description of its note card. */
export function reportDoc(r: ManuskriptReport): DocJSON {
  const left = leftBehind(r);
  const content: DocJSON[] = [para(reportLead(r))];
  if (left.length === 0) content.push(para("Przeniesiono wszystko."));
  else {
    content.push(para("Nie przeniesiono:"));
    content.push({ type: "bulletList", content: left.map((line) => ({ type: "listItem", content: [para(line)] })) });
  }
  const recoded = recodedNote(r);
  if (recoded) content.push(para(recoded));
  return { type: "doc", content };
}
