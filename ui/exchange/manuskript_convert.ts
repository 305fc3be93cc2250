// A Manuskript project's files as the rows of a new project: the outline as
// acts, chapters and scenes with their texts, characters and world entries
// as cards, points of view as plan fields and links, and the report of what
// did not come over as a note card. Nothing here touches the host.
import type { CardNames } from "../doc/doc_text";
import { plainText } from "../doc/doc_text";
import { checkedDoc } from "../doc/doc";
import { newId, now } from "../data/ids";
import { keysBetween } from "../data/order_keys";
import type { Statement } from "../host/api";
import { readCharacters, readPlots, readWorld, countRevisions, type CardField } from "./manuskript_cards";
import { headerValue, parseHeaderFile, type HeaderFile } from "./manuskript_header";
import { planOutline, type PlannedNode } from "./manuskript_outline";
import { refIds, refsAsNames, type RefCard, type RefTargets } from "./manuskript_refs";
import { MANUSKRIPT_REPORT_TITLE, reportDoc, type ManuskriptReport } from "./manuskript_report";
import { importedText } from "./manuskript_text";

export interface ManuskriptSource {
  files: Readonly<Record<string, string>>;
  unreadable: readonly string[];
  recoded: readonly string[];
}

export interface ConvertedProject {
  name: string;
  statements: Statement[];
  report: ManuskriptReport;
}

/** The project's name: infos.txt's title, else the file's name without ".msk". */
export function projectName(files: Readonly<Record<string, string>>, fileName: string): string {
  const title = files["infos.txt"] === undefined ? "" : headerValue(parseHeaderFile(files["infos.txt"]), "Title").trim();
  return title || fileName.replace(/\.msk$/i, "").trim() || "Powieść";
}

const joined = (...parts: string[]) => {
  const kept: string[] = [];
  for (const part of parts.map((p) => p.trim())) if (part && !kept.includes(part)) kept.push(part);
  return kept.join("\n\n");
};

/** Names of the statuses or labels, in the order their numbers refer to (1 is the first line). */
function listNames(text: string | undefined): string[] {
  if (text === undefined) return [];
  return text
    .replace(/\r\n?/g, "\n")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => line.replace(/^(.*?):\s*#[0-9a-fA-F]*\s*$/, "$1").trim());
}

function tally(values: string[], names: string[]): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const value of values) {
    const index = /^\d+$/.test(value) ? Number(value) : NaN;
    if (index === 0) continue; // 0 is "none"
    const name = Number.isNaN(index) ? value : (names[index - 1] ?? value);
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts];
}

function ownFields(fields: readonly CardField[], targets: RefTargets): string {
  const values: Record<string, string> = {};
  const extra = fields.map((f) => {
    const id = "w-" + newId().slice(-8).toLowerCase();
    const value = refsAsNames(f.value, targets);
    values[id] = value;
    // Summaries and other prose get the multi-line field, short facts the one-line one.
    return { id, label: f.label, type: value.includes("\n") || value.length > 80 ? "long" : "text" };
  });
  return JSON.stringify({ values, extra });
}

export function convertManuskript(source: ManuskriptSource, fileName: string): ConvertedProject {
  const { files } = source;
  const time = now();
  const name = projectName(files, fileName);
  const characters = readCharacters(files);
  const world = readWorld(files["world.opml"]);
  const plots = readPlots(files["plots.xml"]);
  const outline = planOutline(files, name);

  const cardsByRef = new Map<string, RefCard>();
  const cardNames: Record<string, { kind: string; name: string }> = {};
  const characterIds = characters.map((c) => {
    const cardId = newId(time);
    cardsByRef.set(`C${c.refId}`, { cardId, name: c.name || "Bez nazwy" });
    cardNames[cardId] = { kind: "postac", name: c.name };
    return cardId;
  });
  const worldIds = world.map((w) => {
    const cardId = newId(time);
    if (w.refId) cardsByRef.set(`W${w.refId}`, { cardId, name: w.name || "Bez nazwy" });
    cardNames[cardId] = { kind: "swiat", name: w.name };
    return cardId;
  });
  const outlineTitles = new Map<string, string>();
  for (const node of outline.nodes) {
    const id = node.header ? headerValue(node.header, "ID").trim() : "";
    if (id) outlineTitles.set(id, node.title);
  }
  const targets: RefTargets = {
    card: (letter, id) => cardsByRef.get(`${letter}${id}`),
    name: (letter, id) =>
      letter === "P" ? plots.find((p) => p.refId === id)?.name || undefined : letter === "T" ? outlineTitles.get(id) : undefined,
  };
  const names: CardNames = cardNames;

  const statements: Statement[] = [];
  const links = new Set<string>();
  const link = (fromId: string, toId: string, type: string) => {
    const key = `${fromId} ${toId} ${type}`;
    if (links.has(key)) return;
    links.add(key);
    statements.push({
      sql: "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [newId(time), fromId, toId, type, JSON.stringify({ label: "" }), time],
    });
  };

  // Tree: parents come first in the plan, so every row's parent is already written.
  const nodeIds = outline.nodes.map(() => newId(time));
  const siblings = new Map<number | null, PlannedNode[]>();
  for (const node of outline.nodes) siblings.set(node.parent, [...(siblings.get(node.parent) ?? []), node]);
  const sortKeys = new Map<number, string>();
  for (const list of siblings.values()) {
    const keys = keysBetween(null, null, list.length);
    list.forEach((node, i) => sortKeys.set(node.ref, keys[i]!));
  }
  const value = (header: HeaderFile | null, key: string) => (header ? headerValue(header, key) : "");
  const statusValues: string[] = [];
  const labelValues: string[] = [];
  let goals = 0;
  const counts = { act: 0, chapter: 0, scene: 0 };
  const nodeRows: Statement[] = [];
  const sceneRows: Statement[] = [];
  for (const node of outline.nodes) {
    const id = nodeIds[node.ref]!;
    const h = node.header;
    counts[node.kind]++;
    if (value(h, "status").trim()) statusValues.push(value(h, "status").trim());
    if (value(h, "label").trim()) labelValues.push(value(h, "label").trim());
    if (value(h, "setGoal").trim()) goals++;
    const summaries = [value(h, "summarySentence"), value(h, "summaryFull")];
    // Acts and chapters have no notes of their own: theirs follow the summary.
    if (node.kind !== "scene") summaries.push(value(h, "notes"));
    nodeRows.push({
      sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      params: [
        id,
        node.parent === null ? null : nodeIds[node.parent]!,
        node.kind,
        refsAsNames(node.title, targets),
        refsAsNames(joined(...summaries), targets),
        sortKeys.get(node.ref)!,
        time,
        time,
      ],
    });
    if (node.kind !== "scene") continue;
    const text = importedText(h ? h.body : "", targets, names);
    const pov = targets.card("C", value(h, "POV").trim());
    sceneRows.push({
      sql: "INSERT INTO scene (node_id, notes, pov, status) VALUES (?, ?, ?, ?)",
      params: [id, refsAsNames(value(h, "notes").trim(), targets), pov?.name ?? "", text ? "szkic" : "pomysl"],
    });
    if (text) {
      sceneRows.push({
        sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        params: [id, text.doc, text.plain, text.counts.words, text.counts.chars, time],
      });
    }
    if (pov) link(id, pov.cardId, "scena-postac");
    for (const cardId of text?.mentions ?? []) if (cardNames[cardId]?.kind === "postac") link(id, cardId, "scena-postac");
    // Characters named in the scene's notes take part in it too.
    for (const ref of refIds(value(h, "notes"), "C")) {
      const card = targets.card("C", ref);
      if (card) link(id, card.cardId, "scena-postac");
    }
  }
  statements.unshift(...nodeRows, ...sceneRows);

  const report: ManuskriptReport = {
    name,
    acts: counts.act,
    chapters: counts.chapter,
    scenes: counts.scene,
    characters: characters.length,
    world: world.length,
    plots: plots.map((p) => p.name).filter((n) => n !== ""),
    statuses: tally(statusValues, listNames(files["status.txt"])),
    labels: tally(labelValues, listNames(files["labels.txt"])),
    goals,
    revisions: countRevisions(files["revisions.xml"]),
    dropped: outline.dropped,
    unreadable: [...source.unreadable],
    recoded: [...source.recoded],
  };

  const card = (id: string, kind: string, cardName: string, fields: string, template: string | null, tags: string[], sortKey: string, body: string | null, plain: string) => ({
    sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at, body, body_plain) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?)",
    params: [id, kind, cardName, fields, template, JSON.stringify(tags), sortKey, time, time, body, plain],
  });
  const description = (text: string) => {
    const doc = importedText(text, targets, names);
    return doc ? ([doc.doc, doc.plain] as const) : ([null, ""] as const);
  };
  const characterKeys = keysBetween(null, null, characters.length);
  characters.forEach((c, i) => {
    const [body, plain] = description(c.notes);
    statements.push(card(characterIds[i]!, "postac", c.name, ownFields(c.fields, targets), "t-postac", [], characterKeys[i]!, body, plain));
  });
  const worldKeys = keysBetween(null, null, world.length);
  world.forEach((w, i) => {
    const [body, plain] = description(w.description);
    statements.push(card(worldIds[i]!, "swiat", w.name, ownFields(w.fields, targets), null, w.tags, worldKeys[i]!, body, plain));
  });
  const noteDoc = checkedDoc(reportDoc(report));
  statements.push(
    card(newId(time), "notatka", MANUSKRIPT_REPORT_TITLE, JSON.stringify({ values: {}, extra: [] }), "t-notatka", [], keysBetween(null, null, 1)[0]!, JSON.stringify(noteDoc.toJSON()), plainText(noteDoc)),
  );
  return { name, statements, report };
}
