// Reading a project's rows into the records of the application state.
import { host, type Row } from "../host/api";
import { now } from "./ids";
import { fieldDefList, isPlainObject, readJsonColumn, stringList, stringMap } from "./json_columns";
import type {
  CanonFact,
  Card,
  Comment,
  FieldDef,
  Goals,
  Link,
  NodeKind,
  PlotBeat,
  PlotStructure,
  RecordMap,
  ScenePlan,
  Template,
  TextStats,
  TreeNode,
} from "./records";
import { localDay } from "../doc/text_measures";
import { containStrayNodes } from "./stray_nodes";

const text = (v: Row[string] | undefined): string => (v == null ? "" : String(v));
const textOrNull = (v: Row[string] | undefined): string | null => (v == null ? null : String(v));
const num = (v: Row[string] | undefined): number => (typeof v === "number" ? v : Number(v ?? 0) || 0);
const numOrNull = (v: Row[string] | undefined): number | null => (v == null ? null : num(v));

/** A map keyed by the records' ids (own properties even for odd ids). */
export function byId<T extends { id: string }>(list: T[]): Record<string, T> {
  return Object.fromEntries(list.map((r) => [r.id, r]));
}

export interface TreeRows {
  meta: Record<string, string>;
  nodes: RecordMap<TreeNode>;
  scenes: RecordMap<ScenePlan>;
  stats: RecordMap<TextStats>;
}

export function nodeFromRow(r: Row): TreeNode {
  return {
    id: text(r.id),
    parentId: textOrNull(r.parent_id),
    kind: text(r.kind) as NodeKind,
    title: text(r.title),
    summary: text(r.summary),
    sortKey: text(r.sort_key),
    deletedAt: numOrNull(r.deleted_at),
  };
}

export function scenePlanFromRow(r: Row): ScenePlan {
  return {
    nodeId: text(r.node_id),
    goal: text(r.goal),
    conflict: text(r.conflict),
    consequences: text(r.consequences),
    notes: text(r.notes),
    pov: text(r.pov),
    status: text(r.status),
    chronoKey: numOrNull(r.chrono_key),
    timeLabel: text(r.time_label),
    variantName: text(r.variant_name),
  };
}

/** The tree, the scene plans, the counts and the meta facts, read in parallel. */
export async function loadTree(): Promise<TreeRows> {
  const [metaRows, nodeRows, sceneRows, textRows] = await Promise.all([
    host.query("SELECT key, value FROM meta"),
    host.query("SELECT id, parent_id, kind, title, summary, sort_key, deleted_at FROM node"),
    host.query("SELECT * FROM scene"),
    host.query("SELECT scene_id, words, chars FROM scene_text"),
  ]);
  const meta: Record<string, string> = Object.fromEntries(
    metaRows.filter((r) => r.value != null).map((r) => [text(r.key), text(r.value)]),
  );
  const nodes = containStrayNodes(byId(nodeRows.map(nodeFromRow)));
  const scenes: Record<string, ScenePlan> = Object.fromEntries(
    sceneRows.map((r) => {
      const plan = scenePlanFromRow(r);
      return [plan.nodeId, plan];
    }),
  );
  const stats: Record<string, TextStats> = Object.fromEntries(
    textRows.map((r) => [text(r.scene_id), { words: num(r.words), chars: num(r.chars) }]),
  );
  return { meta, nodes, scenes, stats };
}

function withUnparsed<T extends object>(record: T, unparsed: Record<string, string>): T {
  return Object.keys(unparsed).length > 0 ? { ...record, unparsed } : record;
}

interface CardFields {
  values: Record<string, string>;
  extra: FieldDef[];
}

function cardFields(value: unknown): CardFields | null {
  if (!isPlainObject(value)) return null;
  const values = value.values === undefined ? {} : stringMap(value.values);
  const extra = value.extra === undefined ? [] : fieldDefList(value.extra);
  return values && extra ? { values, extra } : null;
}

export function cardFromRow(r: Row): Card {
  const unparsed: Record<string, string> = {};
  const fields = readJsonColumn<CardFields>(textOrNull(r.fields), { values: {}, extra: [] }, cardFields);
  if (!fields.ok) unparsed.fields = fields.raw;
  const tags = readJsonColumn<string[]>(textOrNull(r.tags), [], stringList);
  if (!tags.ok) unparsed.tags = tags.raw;
  return withUnparsed<Card>(
    {
      id: text(r.id),
      kind: text(r.kind),
      name: text(r.name),
      values: fields.ok ? fields.value.values : {},
      extra: fields.ok ? fields.value.extra : [],
      templateId: textOrNull(r.template_id),
      tags: tags.ok ? tags.value : [],
      folder: text(r.folder),
      sortKey: text(r.sort_key),
      deletedAt: numOrNull(r.deleted_at),
    },
    unparsed,
  );
}

export function templateFromRow(r: Row): Template {
  const fields = readJsonColumn<FieldDef[]>(textOrNull(r.fields), [], fieldDefList);
  return withUnparsed<Template>(
    {
      id: text(r.id),
      kind: text(r.kind),
      name: text(r.name),
      fields: fields.ok ? fields.value : [],
      sortKey: text(r.sort_key),
    },
    fields.ok ? {} : { fields: fields.raw },
  );
}

export function linkFromRow(r: Row): Link {
  const attrs = readJsonColumn<Record<string, unknown>>(textOrNull(r.attrs), {}, (v) => (isPlainObject(v) ? v : null));
  const label = attrs.ok && typeof attrs.value.label === "string" ? attrs.value.label : "";
  return withUnparsed<Link>(
    { id: text(r.id), fromId: text(r.from_id), toId: text(r.to_id), type: text(r.type), label },
    attrs.ok ? {} : { attrs: attrs.raw },
  );
}

export interface CardMaps {
  entities: RecordMap<Card>;
  templates: RecordMap<Template>;
  links: RecordMap<Link>;
}

/** All cards (without their descriptions), templates and links. */
export async function loadCards(): Promise<CardMaps> {
  const [entityRows, templateRows, linkRows] = await Promise.all([
    host.query("SELECT id, kind, name, fields, template_id, tags, folder, sort_key, deleted_at FROM entity"),
    host.query("SELECT id, kind, name, fields, sort_key FROM template"),
    host.query("SELECT id, from_id, to_id, type, attrs FROM link"),
  ]);
  return {
    entities: byId(entityRows.map(cardFromRow)),
    templates: byId(templateRows.map(templateFromRow)),
    links: byId(linkRows.map(linkFromRow)),
  };
}

function goalValue(value: string | undefined): number {
  const n = Number((value ?? "").trim());
  return Number.isFinite(n) ? n : 0;
}

/** The word goals (0 for none) and the net words written today. */
export async function loadGoals(): Promise<{ goals: Goals; todayWords: number }> {
  const [metaRows, logRows] = await Promise.all([
    host.query("SELECT key, value FROM meta WHERE key IN ('goal_daily', 'goal_weekly', 'goal_total')"),
    host.query("SELECT words FROM writing_log WHERE day = ?", [localDay(now())]),
  ]);
  const meta = new Map(metaRows.map((r) => [text(r.key), textOrNull(r.value) ?? undefined]));
  return {
    goals: {
      daily: goalValue(meta.get("goal_daily")),
      weekly: goalValue(meta.get("goal_weekly")),
      total: goalValue(meta.get("goal_total")),
    },
    todayWords: logRows.length > 0 ? num(logRows[0]!.words) : 0,
  };
}

export function commentFromRow(r: Row): Comment {
  const refs = readJsonColumn<string[]>(textOrNull(r.refs), [], stringList);
  return withUnparsed<Comment>(
    {
      id: text(r.id),
      sceneId: text(r.scene_id),
      quote: text(r.quote),
      category: text(r.category),
      body: text(r.body),
      suggestion: text(r.suggestion),
      status: text(r.status),
      createdAt: num(r.created_at),
      confidence: text(r.confidence),
      refs: refs.ok ? refs.value : [],
    },
    refs.ok ? {} : { refs: refs.raw },
  );
}

export async function loadComments(): Promise<RecordMap<Comment>> {
  const rows = await host.query(
    "SELECT id, scene_id, quote, category, body, suggestion, status, created_at, confidence, refs FROM ai_comment",
  );
  return byId(rows.map(commentFromRow));
}

export async function loadPlot(): Promise<{ structures: RecordMap<PlotStructure>; beats: RecordMap<PlotBeat> }> {
  const [structureRows, beatRows] = await Promise.all([
    host.query("SELECT id, name, template, created_at FROM plot_structure"),
    host.query("SELECT id, structure_id, title, description, sort_key, position FROM plot_beat"),
  ]);
  return {
    structures: byId(
      structureRows.map((r) => ({
        id: text(r.id),
        name: text(r.name),
        template: text(r.template),
        createdAt: num(r.created_at),
      })),
    ),
    beats: byId(
      beatRows.map((r) => ({
        id: text(r.id),
        structureId: text(r.structure_id),
        title: text(r.title),
        description: text(r.description),
        sortKey: text(r.sort_key),
        position: numOrNull(r.position),
      })),
    ),
  };
}

export function canonFactFromRow(r: Row): CanonFact {
  const subjects = readJsonColumn<string[]>(textOrNull(r.subjects), [], stringList);
  return withUnparsed<CanonFact>(
    {
      id: text(r.id),
      text: text(r.text),
      kind: text(r.kind),
      subjects: subjects.ok ? subjects.value : [],
      sourceScene: textOrNull(r.source_scene),
      validFrom: textOrNull(r.valid_from),
      validTo: textOrNull(r.valid_to),
      status: text(r.status),
      origin: text(r.origin),
      note: text(r.note),
      createdAt: num(r.created_at),
    },
    subjects.ok ? {} : { subjects: subjects.raw },
  );
}

export async function loadCanon(): Promise<RecordMap<CanonFact>> {
  const rows = await host.query(
    "SELECT id, text, kind, subjects, source_scene, valid_from, valid_to, status, origin, note, created_at FROM canon_fact ORDER BY created_at, id",
  );
  return byId(rows.map(canonFactFromRow));
}
