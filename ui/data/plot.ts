// Plot structures and their beats: the built-in schemes the author starts
// from, and the operations on schemes and beats. Scenes are assigned to beats
// with `scena-punkt` links, which go with the beat they point at.
import { host, type Statement } from "../host/api";
import { getState, setState } from "./app_state";
import { newId, now } from "./ids";
import { keyBetween, keysBetween } from "./order_keys";
import { projectToken } from "./project_token";
import type { Link, PlotBeat, PlotStructure, RecordMap } from "./records";

export const BEAT_LINK = "scena-punkt";
/** The name of a scheme the author builds from nothing. */
export const OWN_STRUCTURE_NAME = "Mój schemat";
export const NEW_BEAT_TITLE = "Nowy punkt";

export interface BuiltinBeat {
  title: string;
  description: string;
  /** Fraction of the book at which the beat usually falls; null for stages of work. */
  position: number | null;
}

export interface BuiltinStructure {
  key: string;
  name: string;
  description: string;
  beats: readonly BuiltinBeat[];
}

type BeatRow = readonly [title: string, description: string, position: number | null];

const scheme = (key: string, name: string, description: string, beats: readonly BeatRow[]): BuiltinStructure => ({
  key,
  name,
  description,
  beats: beats.map(([title, desc, position]) => ({ title, description: desc, position })),
});

export const BUILTIN_STRUCTURES: readonly BuiltinStructure[] = [
  scheme("trzy-akty", "Struktura trzech aktów", "Klasyczny podział: ekspozycja, konfrontacja, rozwiązanie.", [
    ["Ekspozycja", "Świat przedstawiony, bohater i jego codzienność, to, czego mu brakuje.", 0],
    ["Wydarzenie inicjujące", "Coś burzy porządek i stawia przed bohaterem wyzwanie.", 0.12],
    ["Pierwszy punkt zwrotny", "Bohater podejmuje decyzję i wchodzi w konflikt — nie ma już odwrotu. Koniec aktu I.", 0.25],
    ["Narastanie konfliktu", "Próby, przeszkody, sojusznicy i wrogowie. Stawka rośnie.", 0.37],
    ["Punkt środkowy", "Zwrot w połowie: odkrycie, fałszywe zwycięstwo lub porażka, zmiana celu.", 0.5],
    ["Komplikacje", "Sytuacja się pogarsza, przeciwnik naciska, wewnętrzne pęknięcia.", 0.62],
    ["Drugi punkt zwrotny / kryzys", "Najgorszy moment: wszystko wydaje się stracone. Koniec aktu II.", 0.75],
    ["Kulminacja", "Ostateczna konfrontacja; bohater wykorzystuje to, czego się nauczył.", 0.88],
    ["Rozwiązanie", "Nowa równowaga, konsekwencje, kim stał się bohater.", 0.97],
  ]),
  scheme("piec-aktow", "Struktura pięciu aktów", "Podział dramatu na pięć aktów (tradycja szekspirowska).", [
    ["Akt I — Ekspozycja", "Postacie, świat, zawiązanie konfliktu.", 0],
    ["Akt II — Komplikacja", "Konflikt się rozwija, napięcie rośnie.", 0.2],
    ["Akt III — Punkt kulminacyjny", "Zwrot akcji, który przesądza o dalszym biegu wydarzeń.", 0.45],
    ["Akt IV — Perypetie", "Skutki zwrotu; akcja zmierza ku rozwiązaniu, ostatnie opóźnienia.", 0.65],
    ["Akt V — Rozwiązanie", "Katastrofa albo szczęśliwe zakończenie; domknięcie wątków.", 0.85],
  ]),
  scheme("freytag", "Piramida Freytaga", "Wznoszenie i opadanie akcji wokół punktu kulminacyjnego.", [
    ["Wprowadzenie", "Tło, postacie, sytuacja wyjściowa.", 0],
    ["Akcja wznosząca", "Seria wydarzeń budujących napięcie od momentu zawiązania konfliktu.", 0.2],
    ["Punkt kulminacyjny", "Szczyt napięcia, moment przełomu.", 0.5],
    ["Akcja opadająca", "Konsekwencje kulminacji, zmierzanie ku końcowi.", 0.7],
    ["Rozwiązanie (katastrofa)", "Domknięcie konfliktu.", 0.9],
  ]),
  scheme(
    "podroz-bohatera",
    "Podróż bohatera",
    "Monomit w dwunastu etapach: bohater opuszcza zwyczajny świat, przechodzi próby i wraca odmieniony.",
    [
      ["Zwyczajny świat", "Bohater w codzienności, zanim zacznie się przygoda.", 0],
      ["Wezwanie do przygody", "Problem, wyzwanie lub okazja wytrąca bohatera z codzienności.", 0.08],
      ["Odmowa wezwania", "Strach, wątpliwości, opór przed zmianą.", 0.12],
      ["Spotkanie z mentorem", "Ktoś daje bohaterowi radę, wiedzę, przedmiot lub odwagę.", 0.17],
      ["Przekroczenie pierwszego progu", "Bohater wkracza w nieznany świat — zobowiązanie do przygody.", 0.25],
      ["Próby, sojusznicy, wrogowie", "Poznawanie reguł nowego świata, budowanie relacji.", 0.35],
      ["Zbliżanie się do najgłębszej jaskini", "Przygotowania do najważniejszego wyzwania.", 0.45],
      ["Próba", "Kryzys, zmierzenie się z największym lękiem; symboliczna śmierć i odrodzenie.", 0.55],
      ["Nagroda", "Bohater zdobywa to, po co przyszedł (albo ważną wiedzę).", 0.65],
      ["Droga powrotna", "Konsekwencje, pościg, decyzja o powrocie.", 0.75],
      ["Zmartwychwstanie", "Ostateczna próba, w której bohater pokazuje swoją przemianę.", 0.88],
      ["Powrót z eliksirem", "Bohater wraca odmieniony i przynosi coś światu.", 0.97],
    ],
  ),
  scheme("save-the-cat", "Save the Cat!", "Tablica piętnastu punktów fabuły w wersji dla powieści.", [
    ["Obraz otwierający", "Migawka „przed” — kim jest bohater i jaki jest jego świat.", 0],
    ["Postawienie tematu", "Ktoś wypowiada (często mimochodem) lekcję, której bohater musi się nauczyć.", 0.05],
    ["Zawiązanie", "Codzienność bohatera, jego wady, to, co trzeba „naprawić”.", 0.06],
    ["Katalizator", "Wydarzenie, które zmienia wszystko.", 0.1],
    ["Rozterka", "Bohater waha się, jak zareagować.", 0.15],
    ["Wejście w akt II", "Bohater decyduje się działać i wchodzi w nowy świat.", 0.2],
    ["Wątek B", "Nowa postać lub relacja, która niesie temat książki.", 0.22],
    ["Zabawa i gry", "Obietnica premisy — to, po co czytelnik sięgnął po książkę.", 0.3],
    ["Punkt środkowy", "Fałszywe zwycięstwo albo fałszywa porażka; stawka rośnie.", 0.5],
    ["Źli się zbliżają", "Presja z zewnątrz i rozpad od wewnątrz.", 0.6],
    ["Wszystko stracone", "Najniższy punkt; często „powiew śmierci”.", 0.75],
    ["Ciemna noc duszy", "Bohater przeżywa stratę i dochodzi do sedna lekcji.", 0.78],
    ["Wejście w akt III", "Olśnienie: bohater wie, co zrobić.", 0.8],
    ["Finał", "Bohater działa według nowej prawdy i pokonuje przeszkodę.", 0.88],
    ["Obraz zamykający", "Migawka „po” — lustrzane odbicie obrazu otwierającego.", 1],
  ]),
  scheme("story-circle", "Story Circle", "Osiem kroków: potrzeba, wyprawa, zdobycz, zmiana.", [
    ["1. Strefa komfortu", "Postać w znanym sobie świecie.", 0],
    ["2. Pragnienie", "Postać czegoś chce.", 0.12],
    ["3. Nieznane", "Wchodzi w nieznaną sytuację.", 0.25],
    ["4. Przystosowanie", "Uczy się nowych reguł, płaci cenę.", 0.37],
    ["5. Zdobycie", "Dostaje to, czego chciała.", 0.5],
    ["6. Cena", "Płaci za to wysoką cenę.", 0.62],
    ["7. Powrót", "Wraca do znanego świata.", 0.75],
    ["8. Zmiana", "Jest już kimś innym.", 0.9],
  ]),
  scheme(
    "platek-sniegu",
    "Metoda płatka śniegu",
    "Planowanie od jednego zdania do listy scen. To etapy pracy, nie punkty w książce.",
    [
      ["1. Jedno zdanie", "Streszczenie całej powieści w jednym zdaniu (do ~15 słów).", null],
      ["2. Jeden akapit", "Pięć zdań: sytuacja wyjściowa, trzy katastrofy, zakończenie.", null],
      ["3. Postacie w skrócie", "Dla każdej ważnej postaci: cel, motywacja, konflikt, przemiana.", null],
      ["4. Streszczenie na stronę", "Każde zdanie akapitu rozwinięte do akapitu.", null],
      ["5. Historie postaci", "Fabuła z perspektywy każdej głównej postaci.", null],
      ["6. Streszczenie na cztery strony", "Każdy akapit rozwinięty do strony.", null],
      ["7. Karty postaci", "Pełne kartoteki postaci.", null],
      ["8. Lista scen", "Wszystkie sceny w kolejności — tu przypisuj sceny z planu.", null],
      ["9. Opisy scen", "Krótki opis każdej sceny przed pisaniem.", null],
      ["10. Pierwsza wersja", "Pisanie tekstu.", null],
    ],
  ),
];

export function builtinStructure(key: string): BuiltinStructure | undefined {
  return BUILTIN_STRUCTURES.find((s) => s.key === key);
}

const byIdOrder = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The schemes in the order they were made (ids, which start with the time, break ties). */
export function structuresInOrder(structures: RecordMap<PlotStructure> = getState().structures): PlotStructure[] {
  return Object.values(structures).sort((a, b) => a.createdAt - b.createdAt || byIdOrder(a, b));
}

/** The beats of a structure in their order; equal keys (a hand-edited file) fall back to the id. */
export function beatsOf(structureId: string, beats: RecordMap<PlotBeat> = getState().beats): PlotBeat[] {
  return Object.values(beats)
    .filter((b) => b.structureId === structureId)
    .sort((a, b) => (a.sortKey !== b.sortKey ? (a.sortKey < b.sortKey ? -1 : 1) : byIdOrder(a, b)));
}

/**
 * Writes the batch and, if the same opening of the project is still current,
 * applies the change to the state. A write that outlives its project leaves
 * the state of the next one alone.
 */
async function writeThen(statements: Statement[], apply: () => void): Promise<void> {
  const token = projectToken();
  await host.exec(statements);
  if (projectToken() === token) apply();
}

const insertBeat = (b: PlotBeat): Statement => ({
  sql: "INSERT INTO plot_beat (id, structure_id, title, description, sort_key, position) VALUES (?, ?, ?, ?, ?, ?)",
  params: [b.id, b.structureId, b.title, b.description, b.sortKey, b.position],
});

const setBeatKey = (id: string, sortKey: string): Statement => ({
  sql: "UPDATE plot_beat SET sort_key = ? WHERE id = ?",
  params: [sortKey, id],
});

/** Links to beats of `beatIds`; other links, and links of other types, stay. */
function withoutBeatLinks(links: RecordMap<Link>, beatIds: ReadonlySet<string>): RecordMap<Link> {
  return Object.fromEntries(Object.entries(links).filter(([, l]) => !(l.type === BEAT_LINK && beatIds.has(l.toId))));
}

/**
 * A new scheme copied from the built-in one with that key, or an empty one
 * for any other key; named `name` (when not empty), else as the built-in, else "Mój schemat".
 */
export async function createStructure(key: string, name?: string): Promise<string> {
  const builtin = builtinStructure(key);
  const time = now();
  const structure: PlotStructure = {
    id: newId(time),
    name: name || builtin?.name || OWN_STRUCTURE_NAME,
    template: key,
    createdAt: time,
  };
  const source = builtin?.beats ?? [];
  const keys = keysBetween(null, null, source.length);
  const beats: PlotBeat[] = source.map((b, i) => ({
    id: newId(time),
    structureId: structure.id,
    title: b.title,
    description: b.description,
    sortKey: keys[i]!,
    position: b.position,
  }));
  await writeThen(
    [
      {
        sql: "INSERT INTO plot_structure (id, name, template, created_at) VALUES (?, ?, ?, ?)",
        params: [structure.id, structure.name, structure.template, structure.createdAt],
      },
      ...beats.map(insertBeat),
    ],
    () =>
      setState((s) => ({
        structures: { ...s.structures, [structure.id]: structure },
        beats: { ...s.beats, ...Object.fromEntries(beats.map((b) => [b.id, b])) },
      })),
  );
  return structure.id;
}

export async function renameStructure(id: string, name: string): Promise<void> {
  await writeThen([{ sql: "UPDATE plot_structure SET name = ? WHERE id = ?", params: [name, id] }], () =>
    setState((s) => (s.structures[id] ? { structures: { ...s.structures, [id]: { ...s.structures[id], name } } } : {})),
  );
}

/** The scheme, its beats and the scenes' assignments to them; the scenes stay. */
export async function deleteStructure(id: string): Promise<void> {
  await writeThen(
    [
      // Beats the state may not know of (a file changed elsewhere) lose their links too.
      {
        sql: "DELETE FROM link WHERE type = ? AND to_id IN (SELECT id FROM plot_beat WHERE structure_id = ?)",
        params: [BEAT_LINK, id],
      },
      { sql: "DELETE FROM plot_beat WHERE structure_id = ?", params: [id] },
      { sql: "DELETE FROM plot_structure WHERE id = ?", params: [id] },
    ],
    () =>
      setState((s) => {
        const gone = new Set(Object.values(s.beats).filter((b) => b.structureId === id).map((b) => b.id));
        const structures = { ...s.structures };
        delete structures[id];
        return {
          structures,
          beats: Object.fromEntries(Object.entries(s.beats).filter(([beatId]) => !gone.has(beatId))),
          links: withoutBeatLinks(s.links, gone),
        };
      }),
  );
}

/**
 * The key for a beat going between `before` and `after` of `ordered` (either
 * may be absent). When the two hold the same key, as a hand-edited file may,
 * there is no key between them: the whole scheme is renumbered in the new
 * order in the same batch. Returns the moved beat's key and the other rows to rewrite.
 */
function placeBetween(
  ordered: readonly PlotBeat[],
  before: PlotBeat | undefined,
  after: PlotBeat | undefined,
  movingId: string,
): { key: string; renumbered: Map<string, string> } {
  if (!before || !after || before.sortKey < after.sortKey) {
    return { key: keyBetween(before?.sortKey ?? null, after?.sortKey ?? null), renumbered: new Map() };
  }
  const rest = ordered.filter((b) => b.id !== movingId);
  const at = before ? rest.indexOf(before) + 1 : 0;
  const order = [...rest.slice(0, at).map((b) => b.id), movingId, ...rest.slice(at).map((b) => b.id)];
  const keys = keysBetween(null, null, order.length);
  const renumbered = new Map(order.map((beatId, i) => [beatId, keys[i]!]));
  const key = renumbered.get(movingId)!;
  renumbered.delete(movingId);
  return { key, renumbered };
}

function rekeyed(beats: RecordMap<PlotBeat>, keys: ReadonlyMap<string, string>): RecordMap<PlotBeat> {
  const next = { ...beats };
  for (const [id, sortKey] of keys) if (next[id]) next[id] = { ...next[id], sortKey };
  return next;
}

/** A beat "Nowy punkt" right after `afterBeatId`, or at the end without it. Returns its id. */
export async function addBeat(structureId: string, afterBeatId?: string): Promise<string> {
  const ordered = beatsOf(structureId);
  const index = afterBeatId ? ordered.findIndex((b) => b.id === afterBeatId) : -1;
  const before = index >= 0 ? ordered[index] : ordered[ordered.length - 1];
  const after = index >= 0 ? ordered[index + 1] : undefined;
  const id = newId();
  const { key, renumbered } = placeBetween(ordered, before, after, id);
  const created: PlotBeat = { id, structureId, title: NEW_BEAT_TITLE, description: "", sortKey: key, position: null };
  await writeThen([insertBeat(created), ...[...renumbered].map(([beatId, k]) => setBeatKey(beatId, k))], () =>
    setState((s) => ({ beats: { ...rekeyed(s.beats, renumbered), [id]: created } })),
  );
  return id;
}

/** Writes the beat's title and description; its position belongs to the scheme it came from. */
export async function updateBeat(id: string, changes: Partial<Pick<PlotBeat, "title" | "description">>): Promise<void> {
  const current = getState().beats[id];
  if (!current) return;
  const title = changes.title ?? current.title;
  const description = changes.description ?? current.description;
  await writeThen(
    [{ sql: "UPDATE plot_beat SET title = ?, description = ? WHERE id = ?", params: [title, description, id] }],
    () => setState((s) => (s.beats[id] ? { beats: { ...s.beats, [id]: { ...s.beats[id], title, description } } } : {})),
  );
}

/** The beat and the scenes' assignments to it. */
export async function deleteBeat(id: string): Promise<void> {
  await writeThen(
    [
      { sql: "DELETE FROM link WHERE type = ? AND to_id = ?", params: [BEAT_LINK, id] },
      { sql: "DELETE FROM plot_beat WHERE id = ?", params: [id] },
    ],
    () =>
      setState((s) => {
        const beats = { ...s.beats };
        delete beats[id];
        return { beats, links: withoutBeatLinks(s.links, new Set([id])) };
      }),
  );
}

/** One place up (-1) or down (+1) among the scheme's beats; at either end nothing happens. */
export async function moveBeat(id: string, direction: -1 | 1): Promise<void> {
  const moving = getState().beats[id];
  if (!moving) return;
  const ordered = beatsOf(moving.structureId);
  const i = ordered.findIndex((b) => b.id === id) + direction;
  if (i < 0 || i >= ordered.length) return;
  const [before, after] = direction < 0 ? [ordered[i - 1], ordered[i]] : [ordered[i], ordered[i + 1]];
  const { key, renumbered } = placeBetween(ordered, before, after, id);
  const keys = new Map(renumbered).set(id, key);
  await writeThen(
    [...keys].map(([beatId, k]) => setBeatKey(beatId, k)),
    () => setState((s) => ({ beats: rekeyed(s.beats, keys) })),
  );
}
