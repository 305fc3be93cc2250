// Writes a complete generated novel into the open project: the tree of acts,
// chapters and scenes with their plans, texts and revisions; cards of every
// kind with descriptions; links; a plot scheme; author's notes; canon facts;
// a week of word log and work sessions. Ids, order keys, plain texts and
// counts come from the program's own functions, so the file holds exactly
// what the program would have written.
import { newId, now } from "../../ui/data/ids";
import { templateFromRow, byId } from "../../ui/data/load_project";
import { keysBetween } from "../../ui/data/order_keys";
import { countText, localDay } from "../../ui/doc/text_measures";
import { readDoc, type DocJSON } from "../../ui/doc/doc";
import { plainText, type CardNames } from "../../ui/doc/doc_text";
import { host } from "../../ui/host/api";
import { descriptionWords, makeCards, mentionable, type CardSet, type FixtureCard } from "./novel_cards";
import { NOVEL_SIZES, type NovelSizeName } from "./novel_sizes";
import { between, noteSentence, pick, ProseWriter, seededRandom, type Random } from "./prose";
import { SqlBatches } from "./sql_batches";

const MINUTE = 60_000;
const DAY = 86_400_000;

export interface NovelSummary {
  scenes: number;
  trashedScenes: number;
  chapters: number;
  acts: number;
  words: number;
  chars: number;
  cards: number;
  trashedCards: number;
  links: number;
  revisions: number;
  /** Rows written per table. */
  rows: Record<string, number>;
}

const ACT_TITLES = ["Przebudzenie", "Droga na północ", "Zima w Grodzie", "Pożar", "Powroty", "Ucieczka", "Spadkobiercy", "Ostatnia zima", "Nowy brzeg"];
const CHAPTER_TITLES = [
  "List bez podpisu", "Mgła nad rzeką", "Jarmark", "Goście z daleka", "Noc w młynie", "Ślady na śniegu", "Zły omen",
  "Powrót kapitana", "Czarna róża", "Dług", "Pod mostem", "Wieści z dworu", "Przeprawa", "Dzwony", "Żurawie",
];
const SCENE_TITLES: readonly [readonly string[], readonly string[]] = [
  ["Rozmowa", "Spotkanie", "Kłótnia", "Pożegnanie", "Ucieczka", "Narada", "Pościg", "Świt"],
  ["przy studni", "w karczmie", "na moście", "w bibliotece", "nad rzeką", "w kuźni", "na targu", "pod wieżą", "w ogrodzie"],
];
const STATUSES_EARLY = ["gotowa", "gotowa", "gotowa", "poprawki", "poprawki"];
const STATUSES_MIDDLE = ["szkic", "poprawki", "szkic"];
const STATUSES_LATE = ["plan", "pomysl", "szkic"];
const DAY_PARTS = ["rano", "w południe", "po południu", "wieczorem", "nocą"];
const RELATIONS = ["brat", "siostra", "wróg", "mentor", "dawna miłość", "wspólnik", "dłużnik", "sąsiadka"];
const BEATS = ["Otwarcie", "Zawiązanie", "Pierwszy zwrot", "Środek", "Kryzys", "Kulminacja", "Rozwiązanie"];
const CANON = ["zna tajemnicę młyna", "nosi przy sobie srebrny klucz", "mieszka w Grodzie", "nie ufa kapitanowi", "jest ranny w ramię"];
const CANON_KINDS = ["wiedza", "przedmiot", "miejsce", "relacja", "stan"];
const NOTE_BODIES = ["Sprawdzić, czy to nie za wcześnie.", "Za długie — skrócić o połowę.", "Czy ona już to wie?", "Dodać zapach, dźwięk."];

/** Splits `total` into `parts` whole shares in proportion to random weights (exact sum). */
function shares(rnd: Random, total: number, parts: number, spread = 0.5): number[] {
  const weights = Array.from({ length: parts }, () => 1 - spread + 2 * spread * rnd());
  const sum = weights.reduce((a, b) => a + b, 0);
  const out: number[] = [];
  let acc = 0;
  let given = 0;
  for (const w of weights) {
    acc += w;
    const upTo = Math.round((total * acc) / sum);
    out.push(upTo - given);
    given = upTo;
  }
  return out;
}

/** Picks `n` distinct items, the first of the list more often (main characters appear more). */
function distinctSkewed<T>(rnd: Random, list: readonly T[], n: number): T[] {
  const chosen = new Set<T>();
  const want = Math.min(n, list.length);
  while (chosen.size < want) chosen.add(list[Math.floor(list.length * rnd() * rnd())]!);
  return [...chosen];
}

const words = (text: string) => countText(text).words;

interface SceneSlot {
  id: string;
  parentId: string;
  sortKey: string;
  trashed: boolean;
  /** Position in reading order among the scenes outside the trash (1-based), 0 for trashed ones. */
  position: number;
  createdAt: number;
}

/** Acts, chapters and the slots of the scenes, in reading order. */
async function writeTree(
  rnd: Random,
  size: (typeof NOVEL_SIZES)[NovelSizeName],
  batches: SqlBatches,
  startTime: number,
  endTime: number,
): Promise<{ slots: SceneSlot[]; chapters: number }> {
  const trashed = Math.max(1, Math.round(size.scenes / 200));
  const chapterCount = Math.ceil(size.scenes / size.scenesPerChapter);
  const perAct = shares(rnd, chapterCount, size.acts, 0.2);
  const perChapter = shares(rnd, size.scenes, chapterCount, 0.3);
  const trashedIn = new Map<number, number>();
  for (let i = 0; i < trashed; i++) {
    const c = Math.floor(rnd() * chapterCount);
    trashedIn.set(c, (trashedIn.get(c) ?? 0) + 1);
  }
  const totalScenes = size.scenes + trashed;
  const sceneTime = (n: number) => startTime + Math.floor(((endTime - startTime - 30 * DAY) * n) / totalScenes);

  const actKeys = keysBetween(null, null, size.acts);
  const slots: SceneSlot[] = [];
  let chapter = 0;
  let position = 0;
  for (let a = 0; a < size.acts; a++) {
    const actTime = startTime + a * MINUTE;
    const actId = newId(actTime);
    await batches.insert("node", {
      id: actId,
      parent_id: null,
      kind: "act",
      title: ACT_TITLES[a % ACT_TITLES.length]!,
      summary: "",
      sort_key: actKeys[a]!,
      deleted_at: null,
      created_at: actTime,
      updated_at: actTime,
    });
    const chapterKeys = keysBetween(null, null, perAct[a]!);
    for (const chapterKey of chapterKeys) {
      const chapterTime = sceneTime(slots.length);
      const chapterId = newId(chapterTime);
      await batches.insert("node", {
        id: chapterId,
        parent_id: actId,
        kind: "chapter",
        // Every fourth chapter is untitled and shows as "Rozdział N".
        title: chapter % 4 === 3 ? "" : CHAPTER_TITLES[chapter % CHAPTER_TITLES.length]!,
        summary: "",
        sort_key: chapterKey,
        deleted_at: null,
        created_at: chapterTime,
        updated_at: chapterTime,
      });
      const live = perChapter[chapter] ?? 0;
      const dead = trashedIn.get(chapter) ?? 0;
      const keys = keysBetween(null, null, live + dead);
      // The trashed scenes sit among the others, as they did before they were trashed.
      const deadAt = new Set(Array.from({ length: dead }, () => Math.floor(rnd() * (live + dead))));
      while (deadAt.size < dead) deadAt.add(deadAt.size);
      keys.forEach((sortKey, i) => {
        const createdAt = sceneTime(slots.length) + 1;
        const isTrashed = deadAt.has(i);
        slots.push({
          id: newId(createdAt),
          parentId: chapterId,
          sortKey,
          trashed: isTrashed,
          position: isTrashed ? 0 : ++position,
          createdAt,
        });
      });
      chapter++;
    }
  }
  return { slots, chapters: chapterCount };
}

interface SceneCastPlan {
  people: FixtureCard[];
  places: FixtureCard[];
  threads: FixtureCard[];
}

/** Which cards each scene is linked to: characters first, then a place, a thread, more characters. */
function castOf(rnd: Random, cards: CardSet, links: number): SceneCastPlan {
  const plan: SceneCastPlan = { people: [], places: [], threads: [] };
  if (links <= 0) return plan;
  const places = links >= 2 && cards.places.length ? 1 : 0;
  const threads = links >= 3 && cards.threads.length ? 1 : 0;
  plan.people = distinctSkewed(rnd, cards.people, links - places - threads);
  plan.places = distinctSkewed(rnd, cards.places, places);
  plan.threads = distinctSkewed(rnd, cards.threads, threads);
  return plan;
}

/** A revision's working note, so every earlier draft differs from the next. */
function draftNote(n: number): DocJSON {
  return {
    type: "paragraph",
    content: [{ type: "text", text: `Dalej: dopisać ciąg sceny (wersja robocza ${n}).`, marks: [{ type: "italic" }] }],
  };
}

interface ReadDoc {
  json: string;
  plain: string;
  words: number;
  chars: number;
}

/** A document as the program stores it: its JSON as the editor gives it, plain text and counts. */
function storedDoc(doc: DocJSON, names: CardNames): ReadDoc {
  const node = readDoc(doc);
  node.check();
  const plain = plainText(node, names);
  const counts = countText(plain);
  return { json: JSON.stringify(node.toJSON()), plain, words: counts.words, chars: counts.chars };
}

/** Writes the novel of the given size into the open (freshly migrated) project. */
export async function writeNovel(sizeName: NovelSizeName): Promise<NovelSummary> {
  const size = NOVEL_SIZES[sizeName];
  const rnd = seededRandom(size.seed);
  const prose = new ProseWriter(rnd);
  const batches = new SqlBatches();
  const endTime = now() - 2 * DAY;
  const startTime = endTime - 400 * DAY;

  for (const [key, value] of [
    ["name", `Kroniki Mglistej Doliny (${sizeName})`],
    ["created_at", String(startTime)],
    ["goal_daily", "1000"],
    ["goal_weekly", "6000"],
    ["goal_total", String(Math.round((size.words * 1.25) / 1000) * 1000)],
  ]) {
    await batches.insert("meta", { key: key!, value: value! });
  }

  // Cards: the seeded templates come from the migrated file itself.
  const templates = byId((await host.query("SELECT id, kind, name, fields, sort_key FROM template")).map(templateFromRow));
  const cards = makeCards(rnd, size.cards, templates, startTime, (who) => prose.line(who));
  const names: CardNames = Object.fromEntries(cards.all.map((c) => [c.card.id, c.card]));
  const own = cards.ownTemplate;
  await batches.insert("template", { id: own.id, kind: own.kind, name: own.name, fields: JSON.stringify(own.fields), sort_key: own.sortKey });
  for (const c of cards.all) {
    const others = cards.people.filter((p) => p !== c);
    const cast = { people: others.length && rnd() < 0.7 ? [mentionable(pick(rnd, others))] : [], places: [] };
    const body = storedDoc(prose.scene(descriptionWords(rnd, c.card.kind), cast, words), names);
    await batches.insert("entity", {
      id: c.card.id,
      kind: c.card.kind,
      name: c.card.name,
      fields: JSON.stringify({ values: c.card.values, extra: c.card.extra }),
      template_id: c.card.templateId,
      tags: JSON.stringify(c.card.tags),
      sort_key: c.card.sortKey,
      deleted_at: c.card.deletedAt,
      created_at: c.createdAt,
      updated_at: c.card.deletedAt ?? c.createdAt + between(rnd, 0, 30) * DAY,
      body: body.json,
      body_plain: body.plain,
      folder: c.card.folder,
    });
  }

  const { slots, chapters } = await writeTree(rnd, size, batches, startTime + 5 * DAY, endTime);

  // Links: relations between characters and scenes tied to plot beats first,
  // the rest spread over the scenes (characters, a place, a thread).
  const relationLinks = Math.round(size.links * 0.06);
  const beatLinks = Math.min(Math.round(size.links * 0.02), size.scenes);
  const perScene = shares(rnd, size.links - relationLinks - beatLinks, size.scenes, 0.7);
  let links = 0;
  const link = async (fromId: string, toId: string, type: string, label: string, at: number) => {
    links++;
    await batches.insert("link", { id: newId(at), from_id: fromId, to_id: toId, type, attrs: JSON.stringify({ label }), created_at: at });
  };

  const noteEvery = 40;
  const summary = { words: 0, chars: 0, revisions: 0 };
  const noteRows: { id: string; sceneId: string; quote: string; at: number }[] = [];
  const sceneWords = shares(rnd, size.words, size.scenes, 0.4);
  let wordsTarget = 0;
  for (const slot of slots) {
    const cast = slot.trashed ? { people: [], places: [], threads: [] } : castOf(rnd, cards, perScene[slot.position - 1]!);
    const people = cast.people.map(mentionable);
    const places = cast.places.map(mentionable);
    // Each scene aims at the running total, so the small overshoot of each
    // (up to one sentence) does not add up over the book.
    let target = Math.round(size.words / size.scenes);
    if (!slot.trashed) {
      wordsTarget += sceneWords[slot.position - 1]!;
      target = Math.max(30, wordsTarget - summary.words);
    }
    const note = !slot.trashed && slot.position % noteEvery === 7 ? { id: newId(slot.createdAt), quote: noteSentence(rnd) } : undefined;
    const doc = prose.scene(target, { people, places }, words, note);
    const current = storedDoc(doc, names);

    const revisions = size.revisionsPerScene;
    const blocks = (JSON.parse(current.json) as DocJSON).content ?? [];
    let savedAt = slot.createdAt;
    const history: { at: number; doc: ReadDoc; reason: string }[] = [];
    for (let j = 0; j < revisions; j++) {
      savedAt += between(rnd, 11, 90) * MINUTE;
      const upTo = Math.max(1, Math.floor((blocks.length * (j + 1)) / revisions));
      const kept = j === revisions - 1 ? current : storedDoc({ type: "doc", content: [...blocks.slice(0, upTo), draftNote(j + 1)] }, names);
      history.push({ at: savedAt, doc: kept, reason: j === 1 && slot.position % 4 === 0 ? "recznie" : "auto" });
    }
    summary.revisions += revisions;

    const who = people[0];
    await batches.insert("node", {
      id: slot.id,
      parent_id: slot.parentId,
      kind: "scene",
      title: slot.position % 7 === 5 ? "" : combinedTitle(slot.position + (slot.trashed ? 3 : 0)),
      summary: prose.line(who),
      sort_key: slot.sortKey,
      deleted_at: slot.trashed ? savedAt + DAY : null,
      created_at: slot.createdAt,
      updated_at: savedAt,
    });
    const f = slot.position / size.scenes;
    await batches.insert("scene", {
      node_id: slot.id,
      goal: prose.line(who),
      conflict: prose.line(people[1] ?? who),
      consequences: rnd() < 0.6 ? prose.line() : "",
      notes: rnd() < 0.2 ? prose.line() : "",
      status: pick(rnd, f < 0.6 ? STATUSES_EARLY : f < 0.85 ? STATUSES_MIDDLE : STATUSES_LATE),
      chrono_key: slot.position % 17 === 9 ? slot.position - 1.5 : null,
      time_label: `Dzień ${1 + Math.floor(slot.position / 3)}, ${pick(rnd, DAY_PARTS)}`,
      variant_name: "",
      pov: who ? who.label : rnd() < 0.5 ? "narrator wszechwiedzący" : "",
    });
    await batches.insert("scene_text", {
      scene_id: slot.id,
      doc: current.json,
      plain: current.plain,
      words: current.words,
      chars: current.chars,
      updated_at: savedAt,
    });
    for (const r of history) {
      await batches.insert("scene_revision", {
        id: newId(r.at),
        scene_id: slot.id,
        doc: r.doc.json,
        words: r.doc.words,
        reason: r.reason,
        created_at: r.at,
      });
    }
    if (!slot.trashed) {
      summary.words += current.words;
      summary.chars += current.chars;
      for (const p of cast.people) await link(slot.id, p.card.id, "scena-postac", "", savedAt);
      for (const p of cast.places) await link(slot.id, p.card.id, "scena-miejsce", "", savedAt);
      for (const t of cast.threads) await link(slot.id, t.card.id, "scena-watek", "", savedAt);
    }
    if (note) noteRows.push({ id: note.id, sceneId: slot.id, quote: note.quote, at: savedAt });
  }

  const live = slots.filter((s) => !s.trashed);
  await writeRelations(rnd, cards, relationLinks, endTime, link);
  await writePlot(rnd, prose, live, beatLinks, startTime, link, batches);
  for (const [i, n] of noteRows.entries()) {
    await batches.insert("ai_comment", {
      id: n.id,
      scene_id: n.sceneId,
      quote: n.quote,
      category: "autor",
      body: NOTE_BODIES[i % NOTE_BODIES.length]!,
      suggestion: "",
      status: i % 3 === 2 ? "resolved" : "open",
      created_at: n.at,
      confidence: "",
      refs: "[]",
    });
  }
  await writeCanon(rnd, cards, live, endTime, batches);
  await writeWeek(rnd, live, batches);
  await writeMapsAndAssistant(rnd, prose, cards, live, names, noteRows, endTime, batches);
  await batches.finish();

  return {
    scenes: live.length,
    trashedScenes: slots.length - live.length,
    chapters,
    acts: size.acts,
    words: summary.words,
    chars: summary.chars,
    cards: cards.all.filter((c) => c.card.deletedAt === null).length,
    trashedCards: cards.all.filter((c) => c.card.deletedAt !== null).length,
    links,
    revisions: summary.revisions,
    rows: Object.fromEntries(batches.counts),
  };
}

function combinedTitle(n: number): string {
  const [a, b] = SCENE_TITLES;
  return `${a[n % a.length]} ${b[(Math.floor(n / a.length) + n) % b.length]}`;
}

type LinkWriter = (fromId: string, toId: string, type: string, label: string, at: number) => Promise<void>;

/** Relations between characters, each pair once, described by a label. */
async function writeRelations(rnd: Random, cards: CardSet, count: number, at: number, link: LinkWriter): Promise<void> {
  const people = cards.people;
  let made = 0;
  for (let step = 1; made < count && step < people.length; step++) {
    for (let i = 0; made < count && i < people.length; i++) {
      await link(people[i]!.card.id, people[(i + step) % people.length]!.card.id, "powiazanie", pick(rnd, RELATIONS), at - made * MINUTE);
      made++;
    }
  }
}

/** A plot scheme of the author's own with its beats, and scenes tied to them. */
async function writePlot(
  rnd: Random,
  prose: ProseWriter,
  live: readonly SceneSlot[],
  beatLinks: number,
  at: number,
  link: LinkWriter,
  batches: SqlBatches,
): Promise<void> {
  const structureId = newId(at);
  await batches.insert("plot_structure", { id: structureId, name: "Plan powieści", template: "", created_at: at });
  const keys = keysBetween(null, null, BEATS.length);
  const beatIds = BEATS.map((title, i) => ({ id: newId(at + i), title, key: keys[i]! }));
  for (const beat of beatIds) {
    await batches.insert("plot_beat", {
      id: beat.id,
      structure_id: structureId,
      title: beat.title,
      description: prose.line(),
      sort_key: beat.key,
      position: null,
    });
  }
  const every = live.length / Math.max(1, beatLinks);
  for (let i = 0; i < beatLinks; i++) {
    const scene = live[Math.floor(i * every)]!;
    const beat = beatIds[Math.floor((scene.position - 1) * BEATS.length / live.length)]!;
    await link(scene.id, beat.id, "scena-punkt", "", scene.createdAt + between(rnd, 1, 60) * MINUTE);
  }
}

async function writeCanon(rnd: Random, cards: CardSet, live: readonly SceneSlot[], at: number, batches: SqlBatches): Promise<void> {
  for (let i = 0; i < cards.people.length; i += 8) {
    const person = cards.people[i]!;
    const source = pick(rnd, live);
    await batches.insert("canon_fact", {
      id: newId(at - i * MINUTE),
      text: `${person.card.name} ${CANON[(i / 8) % CANON.length]}.`,
      kind: CANON_KINDS[(i / 8) % CANON_KINDS.length]!,
      subjects: JSON.stringify([person.card.id]),
      source_scene: source.id,
      valid_from: rnd() < 0.5 ? source.id : null,
      valid_to: null,
      status: "confirmed",
      origin: "author",
      note: "",
      created_at: at - i * MINUTE,
    });
  }
}

/** Local time of the given day's hour and minute. */
function localTime(time: number, hour: number, minute = 0): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), hour, minute).getTime();
}

/**
 * The last seven days of writing: a word-log row per day (one day with more
 * deleted than written) and a work session per day before today, each over a
 * few of the last scenes, its words adding up to the day's.
 */
async function writeWeek(rnd: Random, live: readonly SceneSlot[], batches: SqlBatches): Promise<void> {
  const today = now();
  for (let i = 6; i >= 0; i--) {
    const day = today - i * DAY;
    const wordsThatDay = i === 3 ? -between(rnd, 50, 300) : between(rnd, 300, 2500);
    await batches.insert("writing_log", { day: localDay(day), words: wordsThatDay });
    if (i === 0) continue;
    const started = localTime(day, 9, between(rnd, 0, 59));
    const ended = started + between(rnd, 30, 180) * MINUTE;
    const touched = live.slice(live.length - 3 * i - 3, live.length - 3 * i);
    const split = shares(rnd, wordsThatDay, touched.length, 0.5);
    await batches.insert("work_session", {
      id: newId(started),
      started_at: started,
      ended_at: ended,
      words: wordsThatDay,
      scenes: JSON.stringify(Object.fromEntries(touched.map((s, k) => [s.id, split[k]!]))),
      next_plan: i === 1 ? "Dokończyć rozmowę w karczmie; sprawdzić, czy Zofia wie o mapie." : "",
      ai_recap: "",
    });
  }
}

// A small grey picture: enough for a map to show, small enough to keep the file lean.
const MAP_IMAGE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAKCAAAAACY1YFAAAAAHElEQVR4nGM4cXjfzi3rVy1dMHvaRBCbYbAKAADinm7x/UepIQAAAABJRU5ErkJggg==";
const MAP_NAMES = ["Dolina i okolice", "Gród"];
const DRAFT_KINDS = ["wspolautor", "szkic", "alternatywa", "dialog", "zaskocz"];
const MODEL = "claude-sonnet-4-5";

/** The fingerprint a scene summary keeps of the text it summarised: FNV-1a over UTF-16 code units, and the length. */
function textHash(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
  return `${hash.toString(16)}:${text.length}`;
}

/**
 * The assistant's traces and the maps: world maps with markers on places,
 * scene chats and comment discussions, drafts, summaries of every other
 * scene, alternative versions of a few scenes, and a usage row per call.
 */
async function writeMapsAndAssistant(
  rnd: Random,
  prose: ProseWriter,
  cards: CardSet,
  live: readonly SceneSlot[],
  names: CardNames,
  comments: readonly { id: string; sceneId: string; at: number }[],
  at: number,
  batches: SqlBatches,
): Promise<void> {
  let calls = 0;
  const usage = async (task: string, when: number, refId: string | null, output: number) => {
    calls++;
    await batches.insert("ai_usage", {
      id: newId(when),
      at: when,
      task,
      model: MODEL,
      input_tokens: between(rnd, 2_000, 40_000),
      output_tokens: output,
      cache_read: calls % 3 === 0 ? between(rnd, 1_000, 20_000) : 0,
      cache_write: calls % 5 === 0 ? between(rnd, 1_000, 5_000) : 0,
      cost_usd: Math.round(between(rnd, 5, 900)) / 10_000,
      ref_id: refId,
    });
  };

  for (const [m, name] of MAP_NAMES.entries()) {
    const mapId = newId(at - (m + 1) * DAY);
    await batches.insert("world_map", { id: mapId, name, image: MAP_IMAGE, created_at: at - (m + 1) * DAY });
    for (const [k, place] of cards.places.slice(m * 12, m * 12 + 12).entries()) {
      await batches.insert("map_marker", {
        id: newId(at - (m + 1) * DAY + k + 1),
        map_id: mapId,
        entity_id: place.card.id,
        x: Math.round(rnd() * 1000) / 1000,
        y: Math.round(rnd() * 1000) / 1000,
      });
    }
  }

  let messageAt = at - 30 * DAY;
  const thread = async (threadId: string, turns: number, refId: string) => {
    for (let t = 0; t < turns; t++) {
      messageAt += between(rnd, 1, 20) * MINUTE;
      await batches.insert("ai_message", { id: newId(messageAt), thread_id: threadId, role: "user", content: prose.line(), at: messageAt });
      messageAt += between(rnd, 5, 40) * 1000;
      const answer = [prose.line(), prose.line(), prose.line()].join(" ");
      await batches.insert("ai_message", { id: newId(messageAt), thread_id: threadId, role: "assistant", content: answer, at: messageAt });
      await usage("czat", messageAt, refId, words(answer) * 2);
    }
  };
  for (const slot of live.filter((s) => s.position % 25 === 3)) await thread(`chat:${slot.id}`, 2, slot.id);
  for (const c of comments.filter((_, i) => i % 3 === 0)) await thread(`comment:${c.id}`, 1, c.sceneId);

  for (const [i, slot] of live.filter((s) => s.position % 15 === 4).entries()) {
    const kind = DRAFT_KINDS[i % DRAFT_KINDS.length]!;
    const when = slot.createdAt + between(rnd, 60, 600) * MINUTE;
    const text = Array.from({ length: 6 }, () => prose.line()).join(" ");
    await batches.insert("ai_draft", {
      id: newId(when),
      scene_id: slot.id,
      kind,
      instruction: kind === "wspolautor" ? "Dopisz zakończenie sceny, krótko." : "",
      text,
      kept: i % 4 === 0 ? 1 : 0,
      created_at: when,
    });
    await usage("szkic", when, slot.id, words(text) * 2);
  }

  // Summaries were asked for in batches of twenty scenes.
  await batches.finish();
  const plains = new Map(
    (await host.query<{ scene_id: string; plain: string }>("SELECT scene_id, plain FROM scene_text")).map((r) => [r.scene_id, r.plain]),
  );
  const summarised = live.filter((s) => s.position % 2 === 1);
  for (let from = 0; from < summarised.length; from += 20) {
    const when = at - DAY + from * MINUTE;
    for (const slot of summarised.slice(from, from + 20)) {
      await batches.insert("scene_summary", {
        scene_id: slot.id,
        summary: `${prose.line()} ${prose.line()}`,
        source_hash: textHash(plains.get(slot.id) ?? ""),
        updated_at: when,
      });
    }
    await usage("streszczenia", when, null, 1_500);
  }

  for (const slot of live.filter((s) => s.position % 40 === 11)) {
    const keys = keysBetween(null, null, 2);
    for (const [v, key] of keys.entries()) {
      const when = slot.createdAt + (v + 1) * DAY;
      const version = storedDoc(prose.scene(between(rnd, 150, 400), { people: [], places: [] }, words), names);
      await batches.insert("scene_variant", {
        id: newId(when),
        scene_id: slot.id,
        name: v === 0 ? "Wersja pierwsza" : "Z dialogiem",
        doc: version.json,
        words: version.words,
        sort_key: key,
        created_at: when,
        updated_at: when,
      });
    }
  }
}
