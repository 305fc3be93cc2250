// The cards of a generated novel: characters, world elements of every
// template (and one template of the author's own), notes and plot threads,
// with field values, tags, folders and descriptions.
import { cardDisplayName } from "../../ui/doc/card_names";
import { newId } from "../../ui/data/ids";
import { keyBetween } from "../../ui/data/order_keys";
import type { Card, FieldDef, Template } from "../../ui/data/records";
import { between, pick, type Gender, type Mentionable, type Random } from "./prose";

export interface FixtureCard {
  card: Card;
  gender?: Gender;
  createdAt: number;
}

export interface CardSet {
  all: FixtureCard[];
  people: FixtureCard[];
  places: FixtureCard[];
  threads: FixtureCard[];
  /** A template the author made, for world elements. */
  ownTemplate: Template;
}

const FEMALE = [
  "Zofia", "Agnieszka", "Małgorzata", "Jadwiga", "Halina", "Łucja", "Bożena", "Grażyna", "Katarzyna", "Weronika",
  "Żaneta", "Urszula", "Elżbieta", "Joanna", "Dorota", "Teresa", "Ewa", "Marianna", "Stanisława", "Wiesława",
  "Aniela", "Bronisława", "Ludmiła", "Jagoda",
];
const MALE = [
  "Marek", "Józef", "Łukasz", "Wojciech", "Stanisław", "Mikołaj", "Jędrzej", "Bartłomiej", "Zbigniew", "Przemysław",
  "Tomasz", "Grzegorz", "Kazimierz", "Feliks", "Jarosław", "Bolesław", "Witold", "Ignacy", "Maciej", "Sławomir",
  "Adam", "Wacław", "Leszek", "Roch",
];
const SURNAMES: readonly (readonly [string, string])[] = [
  ["Wróblewska", "Wróblewski"], ["Kowalczyk", "Kowalczyk"], ["Zielińska", "Zieliński"], ["Szymańska", "Szymański"],
  ["Woźniak", "Woźniak"], ["Dąbrowska", "Dąbrowski"], ["Kozłowska", "Kozłowski"], ["Jankowska", "Jankowski"],
  ["Mazur", "Mazur"], ["Krawczyk", "Krawczyk"], ["Piątek", "Piątek"], ["Grabowska", "Grabowski"],
  ["Nowakowska", "Nowakowski"], ["Pawłowska", "Pawłowski"], ["Michalska", "Michalski"], ["Król", "Król"],
  ["Wieczorek", "Wieczorek"], ["Jabłońska", "Jabłoński"], ["Wróbel", "Wróbel"], ["Nowicka", "Nowicki"],
  ["Majewska", "Majewski"], ["Olszewska", "Olszewski"], ["Stępień", "Stępień"], ["Jaworska", "Jaworski"],
  ["Malinowska", "Malinowski"], ["Górecka", "Górecki"], ["Sadowska", "Sadowski"], ["Żak", "Żak"],
  ["Błaszczyk", "Błaszczyk"], ["Świątek", "Świątek"],
];

// Names of world elements and threads: a first part and a second part.
const PLACE_ADJECTIVES: readonly (readonly [string, string, string])[] = [
  ["Stary", "Stara", "Stare"], ["Kamienny", "Kamienna", "Kamienne"], ["Zielony", "Zielona", "Zielone"],
  ["Północny", "Północna", "Północne"], ["Cichy", "Cicha", "Ciche"], ["Złoty", "Złota", "Złote"],
  ["Mglisty", "Mglista", "Mgliste"], ["Wysoki", "Wysoka", "Wysokie"], ["Żelazny", "Żelazna", "Żelazne"],
  ["Dębowy", "Dębowa", "Dębowe"], ["Głęboki", "Głęboka", "Głębokie"], ["Słoneczny", "Słoneczna", "Słoneczne"],
];
const PLACE_NOUNS: readonly (readonly [string, 0 | 1 | 2])[] = [
  ["Młyn", 0], ["Most", 0], ["Gród", 0], ["Las", 0], ["Zamek", 0], ["Port", 0], ["Targ", 0], ["Bór", 0], ["Dwór", 0],
  ["Klasztor", 0], ["Wieża", 1], ["Dolina", 1], ["Przełęcz", 1], ["Karczma", 1], ["Brama", 1], ["Kuźnia", 1],
  ["Wyspa", 1], ["Puszcza", 1], ["Twierdza", 1], ["Jezioro", 2], ["Miasto", 2], ["Wzgórze", 2], ["Bagno", 2],
  ["Uroczysko", 2], ["Pole", 2],
];
const WORLD_NAMES: Readonly<Record<string, readonly [readonly string[], readonly string[]]>> = {
  "t-organizacja": [
    ["Bractwo", "Gildia", "Zakon", "Straż", "Kompania", "Rada", "Liga"],
    ["Czarnej Róży", "Kupców Korzennych", "Świętego Ognia", "Północnego Wybrzeża", "Żelaznej Ręki", "Srebrnego Pióra", "Wędrowców"],
  ],
  "t-historia": [
    ["Wielki pożar", "Bitwa", "Zaraza", "Powódź", "Koronacja", "Bunt", "Zaćmienie"],
    ["w Grodzie", "nad Wartą", "pod Kamiennym Mostem", "roku 1683", "w dolinie", "za panowania Kazimierza", "na bagnach"],
  ],
  "t-system": [
    ["Magia", "Alchemia", "Sztuka", "Wiedza", "Rzemiosło"],
    ["run", "luster", "snów", "ognia", "żelaza", "ziół", "gwiazd"],
  ],
  "t-kultura": [
    ["Kult", "Obyczaje", "Wiara", "Święto", "Zwyczaje"],
    ["Żurawi", "ludzi z bagien", "rybaków", "Starych Bogów", "kupców", "górali"],
  ],
  "t-przedmiot": [
    ["Srebrny", "Złoty", "Żelazny", "Dębowy", "Szklany", "Stary"],
    ["klucz", "pierścień", "kompas", "sztylet", "medalion", "zegar", "kielich"],
  ],
  own: [
    ["Gwara", "Mowa", "Dialekt", "Szyfr"],
    ["rybaków", "przemytników", "z doliny", "dworska", "kupiecka"],
  ],
};
const THREAD_NAMES: readonly [readonly string[], readonly string[]] = [
  ["Tajemnica", "Zemsta", "Romans", "Dług", "Sekret", "Zaginięcie", "Spadek", "Proroctwo", "Ucieczka"],
  ["starego młyna", "rodu Dąbrowskich", "kapitana", "z przeszłości", "Zofii", "pod mostem", "za morzem", "w bibliotece"],
];
const NOTE_NAMES: readonly [readonly string[], readonly string[]] = [
  ["Pomysł", "Research", "Do sprawdzenia", "Szkic", "Cytat", "Uwagi"],
  [": zimowe święta", ": broń palna w XVII w.", ": mapa doliny", ": imiona bohaterów", ": kalendarz wydarzeń", ": stroje kupców", ": trasa ucieczki"],
];
const NOTE_FOLDERS = ["Research", "Pomysły", "Świat", ""];
const TAGS: Readonly<Record<string, readonly string[]>> = {
  postac: ["główna", "poboczna", "antagonista", "rodzina"],
  swiat: ["miejsce akcji", "historia", "do rozbudowy"],
  notatka: ["do sprawdzenia", "ważne"],
  watek: ["główny", "poboczny"],
};
const NICKNAMES = ["Ruda", "Kruk", "Mały", "Siwa", "Szczur", "Doktor", "Kapitan", ""];
const ROLES = ["główna bohaterka", "główny bohater", "antagonista", "mentor", "świadek", "przyjaciółka z dzieciństwa", ""];

/** The n-th distinct name from two lists of parts; past their combinations a number is added. */
function combined([first, second]: readonly [readonly string[], readonly string[]], n: number, join = " "): string {
  const combos = first.length * second.length;
  const k = n % combos;
  const name = first[k % first.length] + join + second[(Math.floor(k / first.length) + k) % second.length];
  return n < combos ? name : `${name} ${Math.floor(n / combos) + 1}`;
}

function personName(n: number): { name: string; gender: Gender } {
  const gender: Gender = n % 2 === 0 ? "f" : "m";
  const k = Math.floor(n / 2);
  const first = (gender === "f" ? FEMALE : MALE)[k % FEMALE.length]!;
  const surname = SURNAMES[(Math.floor(k / FEMALE.length) + k) % SURNAMES.length]!;
  const name = `${first} ${surname[gender === "f" ? 0 : 1]}`;
  return { name: k < FEMALE.length * SURNAMES.length ? name : `${name} ${Math.floor(k / 720) + 1}`, gender };
}

function placeName(n: number): string {
  const combos = PLACE_ADJECTIVES.length * PLACE_NOUNS.length;
  const k = n % combos;
  const [noun, gender] = PLACE_NOUNS[(Math.floor(k / PLACE_ADJECTIVES.length) + k) % PLACE_NOUNS.length]!;
  const name = `${PLACE_ADJECTIVES[k % PLACE_ADJECTIVES.length]![gender]} ${noun}`;
  return n < combos ? name : `${name} ${Math.floor(n / combos) + 1}`;
}

/** A field identifier of the author's own: a prefix and eight characters of a new ULID. */
function ownFieldId(prefix: string, time: number): string {
  return prefix + newId(time).slice(-8).toLowerCase();
}

function someTags(rnd: Random, kind: string): string[] {
  const pool = TAGS[kind] ?? [];
  const count = between(rnd, 0, 2);
  return [...new Set(Array.from({ length: count }, () => pick(rnd, pool)))];
}

/** Field values of a card: most fields filled, a few left blank, choices from their options. */
function valuesFor(rnd: Random, fields: readonly FieldDef[], line: () => string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const field of fields) {
    if (rnd() < 0.15) continue;
    if (field.type === "select" && field.options?.length) values[field.id] = pick(rnd, field.options);
    else if (field.type === "long") values[field.id] = `${line()} ${line()}`;
    else values[field.id] = line();
  }
  return values;
}

export function mentionable(c: FixtureCard): Mentionable {
  return { id: c.card.id, label: cardDisplayName(c.card), gender: c.gender };
}

interface KindCounts {
  postac: number;
  swiat: number;
  notatka: number;
  watek: number;
}

function kindCounts(cards: number): KindCounts {
  const postac = Math.round(cards * 0.3);
  const notatka = Math.round(cards * 0.18);
  const watek = Math.round(cards * 0.12);
  return { postac, notatka, watek, swiat: cards - postac - notatka - watek };
}

/**
 * Makes `cards` cards outside the trash and a few trashed notes, each kind
 * keyed in order of creation as the program keys new cards (after the last,
 * trashed ones included). `templates` are the project's seeded templates.
 */
export function makeCards(
  rnd: Random,
  cards: number,
  templates: Readonly<Record<string, Template>>,
  startTime: number,
  line: (who?: Mentionable) => string,
): CardSet {
  let time = startTime;
  const tick = () => (time += between(rnd, 60_000, 3_600_000));
  const lastKey: Record<string, string | null> = {};
  const all: FixtureCard[] = [];
  const say = () => line();

  const ownTemplate: Template = {
    id: newId(tick()),
    kind: "swiat",
    name: "Języki i dialekty",
    fields: [
      { id: ownFieldId("p-", time), label: "Kto się nim posługuje", type: "text" },
      { id: ownFieldId("p-", time), label: "Brzmienie", type: "long" },
    ],
    sortKey: keyBetween(
      Object.values(templates)
        .filter((t) => t.kind === "swiat")
        .map((t) => t.sortKey)
        .sort()
        .pop() ?? null,
      null,
    ),
  };
  const templateOf = (id: string) => (id === ownTemplate.id ? ownTemplate : templates[id]);

  const add = (kind: string, name: string, templateId: string | null, extra: Partial<Card> = {}, gender?: Gender) => {
    const createdAt = tick();
    const sortKey = keyBetween(lastKey[kind] ?? null, null);
    lastKey[kind] = sortKey;
    const template = templateId ? templateOf(templateId) : undefined;
    const card: Card = {
      id: newId(createdAt),
      kind,
      name,
      values: valuesFor(rnd, template?.fields ?? [], say),
      extra: [],
      templateId,
      tags: someTags(rnd, kind),
      folder: "",
      sortKey,
      deletedAt: null,
      ...extra,
    };
    const made: FixtureCard = { card, gender, createdAt };
    all.push(made);
    return made;
  };

  const counts = kindCounts(cards);
  const people: FixtureCard[] = [];
  for (let i = 0; i < counts.postac; i++) {
    const { name, gender } = personName(i);
    const person = add("postac", name, "t-postac", {}, gender);
    const v = person.card.values;
    if ("pseudonimy" in v) v.pseudonimy = pick(rnd, NICKNAMES);
    if ("rola" in v) v.rola = pick(rnd, ROLES);
    if (i % 5 === 0) {
      const field: FieldDef = { id: ownFieldId("w-", person.createdAt), label: "Ulubione powiedzonko", type: "text" };
      person.card.extra = [field];
      v[field.id] = "„Jakoś to będzie”";
    }
    people.push(person);
  }

  const worldTemplates = ["t-organizacja", "t-historia", "t-system", "t-kultura", "t-przedmiot", ownTemplate.id];
  const places: FixtureCard[] = [];
  const placesWanted = Math.ceil(counts.swiat / 2);
  const perTemplate = new Map<string, number>();
  for (let i = 0; i < counts.swiat; i++) {
    if (i < placesWanted) {
      places.push(add("swiat", placeName(i), "t-lokacja"));
      continue;
    }
    const templateId = worldTemplates[i % worldTemplates.length]!;
    const n = perTemplate.get(templateId) ?? 0;
    perTemplate.set(templateId, n + 1);
    add("swiat", combined(WORLD_NAMES[templateId === ownTemplate.id ? "own" : templateId]!, n), templateId);
  }

  const threads: FixtureCard[] = [];
  for (let i = 0; i < counts.watek; i++) threads.push(add("watek", combined(THREAD_NAMES, i), "t-watek"));

  const trashedNotes = Math.max(1, Math.ceil(cards / 100));
  for (let i = 0; i < counts.notatka + trashedNotes; i++) {
    const name = i % 7 === 3 ? "" : combined(NOTE_NAMES, i, "");
    const note = add("notatka", name, "t-notatka", { folder: NOTE_FOLDERS[i % NOTE_FOLDERS.length]! });
    if (i >= counts.notatka) note.card.deletedAt = tick();
  }
  return { all, people, places, threads, ownTemplate };
}

/** The words a card's description runs to, by kind. */
export function descriptionWords(rnd: Random, kind: string): number {
  switch (kind) {
    case "postac":
      return between(rnd, 60, 150);
    case "notatka":
      return between(rnd, 80, 200);
    case "watek":
      return between(rnd, 30, 60);
    default:
      return between(rnd, 40, 100);
  }
}
