// Deterministic Polish prose for generated novels: sentences, dialogue,
// letters, lists and section breaks, written straight as scene documents
// (the editor's JSON) with marks and mentions of cards. Nothing here is
// random across runs: every text comes from a seeded generator.
import type { DocJSON } from "../../ui/doc/doc";

export type Random = () => number;

/** A small seeded generator (mulberry32): the same seed gives the same novel. */
export function seededRandom(seed: number): Random {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function pick<T>(rnd: Random, list: readonly T[]): T {
  return list[Math.floor(rnd() * list.length)]!;
}

export function between(rnd: Random, low: number, high: number): number {
  return low + Math.floor(rnd() * (high - low + 1));
}

export type Gender = "f" | "m";

/** A card that prose may mention: its id and the name shown at insertion. */
export interface Mentionable {
  id: string;
  label: string;
  gender?: Gender;
}

/** A phrase in its feminine and masculine forms. */
type Gendered = readonly [string, string];

const form = (g: Gendered, gender: Gender | undefined) => (gender === "m" ? g[1] : g[0]);

const SCENERY = [
  "Wiatr szarpał okiennicami",
  "Świece dopalały się w mosiężnych lichtarzach",
  "Gdzieś daleko ujadał pies",
  "Mgła podniosła się znad łąk",
  "Zegar na ratuszowej wieży wybił północ",
  "Pachniało żywicą, dymem i mokrą ziemią",
  "Księżyc schował się za postrzępionymi chmurami",
  "Rzeka szumiała pod starym mostem",
  "Na podwórzu zaskrzypiał wóz",
  "Ktoś zapukał do drzwi trzy razy",
  "Liście wirowały nad rozmiękłą drogą",
  "Cisza zgęstniała jak smoła",
  "Ogień trzaskał w kominku",
  "Śnieg skrzypiał pod butami",
  "Żurawie ciągnęły na południe",
  "Deszcz bębnił o dachówki od świtu",
  "Nad stawem unosiły się ważki",
  "W kuchni gwizdał czajnik",
  "Pod oknem przejechała dorożka",
  "Dzwony zwoływały na nieszpory",
  "Żar lał się z nieba przez cały dzień",
  "Biało-czerwone chorągiewki łopotały nad bramą",
  "Na targu kłócono się o ceny śledzi",
  "Wrony obsiadły gałęzie jesionu",
  "Przez szpary w podłodze ciągnął chłód",
  "O szyby uderzały pierwsze krople",
  "W oddali przetoczył się grzmot",
  "Zapach świeżego chleba wypełnił sień",
];

const ACTIONS: readonly Gendered[] = [
  ["spojrzała w stronę okna", "spojrzał w stronę okna"],
  ["zacisnęła dłonie na glinianym kubku", "zacisnął dłonie na glinianym kubku"],
  ["odłożyła list na stół", "odłożył list na stół"],
  ["przystanęła przy studni", "przystanął przy studni"],
  ["nie odpowiedziała od razu", "nie odpowiedział od razu"],
  ["wsłuchiwała się w ciszę", "wsłuchiwał się w ciszę"],
  ["przypomniała sobie słowa ojca", "przypomniał sobie słowa ojca"],
  ["poczuła chłód na karku", "poczuł chłód na karku"],
  ["policzyła monety w sakiewce", "policzył monety w sakiewce"],
  ["zrozumiała, że nie ma już odwrotu", "zrozumiał, że nie ma już odwrotu"],
  ["zawahała się na progu", "zawahał się na progu"],
  ["uśmiechnęła się pod nosem", "uśmiechnął się pod nosem"],
  ["pochyliła się nad mapą", "pochylił się nad mapą"],
  ["zgasiła świecę jednym dmuchnięciem", "zgasił świecę jednym dmuchnięciem"],
  ["wyjrzała przez uchylone drzwi", "wyjrzał przez uchylone drzwi"],
  ["przeszła przez podwórze, omijając kałuże", "przeszedł przez podwórze, omijając kałuże"],
  ["otarła czoło rękawem", "otarł czoło rękawem"],
  ["zerknęła na zegarek po raz trzeci", "zerknął na zegarek po raz trzeci"],
  ["schowała klucz do kieszeni płaszcza", "schował klucz do kieszeni płaszcza"],
  ["długo wpatrywała się w płomień", "długo wpatrywał się w płomień"],
  ["poprawiła szal i ruszyła dalej", "poprawił kołnierz i ruszył dalej"],
  ["usiadła na ławie pod ścianą", "usiadł na ławie pod ścianą"],
];

const MANNERS = [
  "powoli",
  "bez słowa",
  "z wahaniem",
  "jeszcze raz",
  "po raz pierwszy od lat",
  "niespodziewanie",
  "w pośpiechu",
  "ostrożnie",
  "z niechęcią",
  "o 7:30 rano",
];

const CONNECTORS = [", a ", ", ale ", ", więc ", ", choć ", " i ", "; ", ", kiedy "];

const UTTERANCES = [
  "Nie wiem, czy zdążymy przed zmrokiem.",
  "Musisz mi zaufać.",
  "Gdzie byłeś przez całą noc?",
  "To nie jest dobry pomysł.",
  "Zostań jeszcze chwilę.",
  "Słyszałeś o pożarze w młynie?",
  "Nikt nie może się o tym dowiedzieć.",
  "Pamiętasz, co obiecałaś?",
  "Jutro będzie za późno!",
  "Nie mów tak… proszę.",
  "A jeśli się mylisz?",
  "Wszystko ma swoją cenę.",
  "Zażółć gęślą jaźń — tak pisał stary nauczyciel.",
  "Ile jeszcze mamy czekać?",
  "Drzwi były otwarte, kiedy przyszedłem.",
];

const SPEECH: readonly Gendered[] = [
  ["powiedziała", "powiedział"],
  ["szepnęła", "szepnął"],
  ["zapytała", "zapytał"],
  ["odparła", "odparł"],
  ["mruknęła", "mruknął"],
  ["rzuciła przez ramię", "rzucił przez ramię"],
];

const THOUGHTS = ["Jeszcze nie teraz", "Tylko spokojnie", "To niemożliwe", "Nie odwracaj się", "Zapamiętaj to"];

const THINK: Gendered = ["pomyślała", "pomyślał"];

const PLACE_SENTENCES = [
  (p: string) => [`Droga do miejsca zwanego `, p, ` wiodła przez podmokły las.`],
  (p: string) => [p, ` wyłoniła się z porannej mgły.`],
  (p: string) => [`Nad okolicą, którą nazywano `, p, `, zapadał zmierzch.`],
  (p: string) => [`Nikt nie pamiętał, kto pierwszy nazwał to miejsce `, p, `.`],
];

const LIST_INTROS = ["Na kartce zapisała:", "Do zrobienia przed świtem:", "W spisie rzeczy znalazło się:", "Plan był prosty:"];

const LIST_ITEMS = [
  "mąka, sól i suszone śliwki",
  "nowe podkowy dla gniadej klaczy",
  "świece łojowe, dwa tuziny",
  "lekarstwo dla matki",
  "list do notariusza w Łodzi",
  "sprawdzić, kto pilnuje mostu",
  "oddać pożyczoną książkę",
  "znaleźć przewodnika przez bagna",
  "naostrzyć nóż",
  "zapłacić za pokój w gospodzie",
];

const LETTER_OPENINGS = ["Droga Siostro,", "Szanowny Panie,", "Kochany Bracie,", "Moja Najdroższa,"];

const LETTER_LINES = [
  "piszę w pośpiechu, bo poczta odchodzi o świcie.",
  "wszystko, o czym rozmawialiśmy, okazało się prawdą.",
  "nie ufaj nikomu, kto przyjdzie w moim imieniu.",
  "zima jest tu sroga, a drogi zasypane.",
  "wrócę, gdy tylko rzeka zamarznie.",
];

const SIGNS = ["ZAMKNIĘTE", "UWAGA", "NIE WCHODZIĆ", "GOSPODA POD ŻURAWIEM"];

type Mark = NonNullable<DocJSON["marks"]>[number];

/** Inline content of one paragraph: plain runs are joined into one text node. */
class InlineRun {
  readonly nodes: DocJSON[] = [];
  private text = "";
  /** The text as plain text shows it, for counting words while writing. */
  shown = "";

  add(text: string): this {
    this.text += text;
    this.shown += text;
    return this;
  }

  marked(text: string, ...marks: Mark[]): this {
    this.flush();
    this.nodes.push({ type: "text", text, marks });
    this.shown += text;
    return this;
  }

  mention(card: Mentionable): this {
    this.flush();
    this.nodes.push({ type: "mention", attrs: { id: card.id, label: card.label, mentionSuggestionChar: "@" } });
    this.shown += card.label;
    return this;
  }

  /** Drops the white space after the last sentence. */
  trimEnd(): this {
    this.text = this.text.trimEnd();
    this.shown = this.shown.trimEnd();
    return this;
  }

  hardBreak(): this {
    this.flush();
    this.nodes.push({ type: "hardBreak" });
    this.shown += "\n";
    return this;
  }

  paragraph(): DocJSON {
    this.flush();
    return this.nodes.length ? { type: "paragraph", content: this.nodes } : { type: "paragraph" };
  }

  private flush(): void {
    if (this.text) this.nodes.push({ type: "text", text: this.text });
    this.text = "";
  }
}

export interface SceneCast {
  /** Characters of the scene; each is mentioned at least once. */
  people: Mentionable[];
  /** Places of the scene; each is mentioned at least once. */
  places: Mentionable[];
}

/** A comment anchored on one sentence of the scene. */
export interface AnchoredNote {
  id: string;
  /** The sentence as the anchor reads it. */
  quote: string;
}

const sentenceStart = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/**
 * Writes scene documents: about `targetWords` words of prose in paragraphs,
 * now and then a dialogue line, a thought in italics, a sign in bold, a
 * letter as a quotation, a list, a section break; the cast is mentioned.
 */
export class ProseWriter {
  constructor(private readonly rnd: Random) {}

  private personSentence(run: InlineRun, who: Mentionable): void {
    run.mention(who).add(` ${form(pick(this.rnd, ACTIONS), who.gender)}`);
    if (this.rnd() < 0.4) run.add(` ${pick(this.rnd, MANNERS)}`);
    run.add(". ");
  }

  private scenerySentence(run: InlineRun): void {
    let s = pick(this.rnd, SCENERY);
    if (this.rnd() < 0.5) s += pick(this.rnd, CONNECTORS) + pick(this.rnd, SCENERY).toLowerCase();
    run.add(s + ". ");
  }

  private dialogue(run: InlineRun, who: Mentionable): void {
    const line = pick(this.rnd, UTTERANCES);
    run.add(`— ${line.replace(/\.$/, "")} — ${form(pick(this.rnd, SPEECH), who.gender)} `).mention(who).add(". ");
  }

  private thought(run: InlineRun, who: Mentionable | undefined): void {
    run.marked(pick(this.rnd, THOUGHTS), { type: "italic" }).add(`, ${form(THINK, who?.gender)}. `);
  }

  private placeSentence(run: InlineRun, place: Mentionable): void {
    for (const part of pick(this.rnd, PLACE_SENTENCES)("\u0000")) {
      if (part === "\u0000") run.mention(place);
      else run.add(part);
    }
    run.add(" ");
  }

  /**
   * A paragraph of 3–9 sentences; `must` are mentioned in it first. It ends
   * early once it holds `budget` words and everyone in `must` is in it.
   */
  private proseParagraph(cast: SceneCast, must: Mentionable[], budget: number, count: (text: string) => number): InlineRun {
    const run = new InlineRun();
    const sentences = between(this.rnd, 3, 9);
    const queue = [...must];
    for (let i = 0; i < sentences; i++) {
      if (i > 0 && queue.length === 0 && count(run.shown) >= budget) break;
      const next = queue.shift();
      if (next && cast.places.includes(next)) {
        this.placeSentence(run, next);
        continue;
      }
      const who = next ?? (cast.people.length ? pick(this.rnd, cast.people) : undefined);
      const roll = this.rnd();
      if (who && (next || roll < 0.35)) this.personSentence(run, who);
      else if (who && roll < 0.5) this.dialogue(run, who);
      else if (roll < 0.55) this.thought(run, who);
      else if (roll < 0.57) run.add("Na drzwiach wisiała tabliczka: ").marked(pick(this.rnd, SIGNS), { type: "bold" }).add(". ");
      else this.scenerySentence(run);
    }
    return run.trimEnd();
  }

  private letter(): { block: DocJSON; shown: string } {
    const run = new InlineRun().add(pick(this.rnd, LETTER_OPENINGS));
    const lines = between(this.rnd, 2, 4);
    for (let i = 0; i < lines; i++) run.hardBreak().add(sentenceStart(pick(this.rnd, LETTER_LINES)));
    run.hardBreak().marked("Twoja J.", { type: "italic" });
    return { block: { type: "blockquote", content: [run.paragraph()] }, shown: run.shown };
  }

  private list(): { blocks: DocJSON[]; shown: string } {
    const intro = pick(this.rnd, LIST_INTROS);
    const count = between(this.rnd, 2, 4);
    const items: string[] = [];
    for (let i = 0; i < count; i++) items.push(pick(this.rnd, LIST_ITEMS));
    const ordered = this.rnd() < 0.3;
    const list: DocJSON = {
      type: ordered ? "orderedList" : "bulletList",
      content: items.map((text) => ({ type: "listItem", content: [{ type: "paragraph", content: [{ type: "text", text }] }] })),
    };
    return { blocks: [{ type: "paragraph", content: [{ type: "text", text: intro }] }, list], shown: [intro, ...items].join(" ") };
  }

  /**
   * A scene document of at least `targetWords` words (counted by `count`, the
   * program's own measure), always ending in a paragraph, with the note, if
   * any, anchored on a sentence at the end of the first paragraph.
   */
  scene(targetWords: number, cast: SceneCast, count: (text: string) => number, note?: AnchoredNote): DocJSON {
    const blocks: DocJSON[] = [];
    let words = 0;
    const unmentioned = [...cast.people, ...cast.places];
    let paragraphs = 0;
    while (words < targetWords || unmentioned.length > 0) {
      const roll = this.rnd();
      if (paragraphs > 1 && roll < 0.03) {
        const { block, shown } = this.letter();
        blocks.push(block);
        words += count(shown);
      } else if (paragraphs > 1 && roll < 0.06) {
        const { blocks: list, shown } = this.list();
        blocks.push(...list);
        words += count(shown);
      } else if (paragraphs > 1 && roll < 0.08) {
        blocks.push({ type: "horizontalRule" });
      }
      const run = this.proseParagraph(cast, unmentioned.splice(0, 2), targetWords - words, count);
      if (note && paragraphs === 0) {
        run.add(" ").marked(note.quote, { type: "aiComment", attrs: { id: note.id, kind: "autor" } });
      }
      blocks.push(run.paragraph());
      words += count(run.shown);
      paragraphs++;
    }
    return { type: "doc", content: blocks };
  }

  /** A short sentence for a plan field or a summary. */
  line(who?: Mentionable): string {
    if (who && this.rnd() < 0.6) return `${who.label} ${form(pick(this.rnd, ACTIONS), who.gender)}.`;
    return pick(this.rnd, SCENERY) + ".";
  }
}

/** The sentence an author's note is pinned to. */
export function noteSentence(rnd: Random): string {
  return `${pick(rnd, SCENERY)}, ${pick(rnd, SCENERY).toLowerCase()}.`;
}
