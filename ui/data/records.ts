// The records of the application state, one per kind of project row. Field
// names are the columns' names in lower camel case.
//
// A JSON column whose stored text does not parse (or is not of its kind: an
// object where an object belongs, a list where a list belongs) is read as
// empty, and its stored text is kept in `unparsed` under the column's name,
// so that nothing writes a default over what the file holds.

export type NodeKind = "act" | "chapter" | "scene";

export interface TreeNode {
  id: string;
  parentId: string | null;
  kind: NodeKind;
  title: string;
  summary: string;
  sortKey: string;
  deletedAt: number | null;
}

export type SceneStatus = "pomysl" | "plan" | "szkic" | "poprawki" | "gotowa";

export interface ScenePlan {
  nodeId: string;
  goal: string;
  conflict: string;
  consequences: string;
  notes: string;
  pov: string;
  status: string;
  chronoKey: number | null;
  timeLabel: string;
  variantName: string;
}

export interface TextStats {
  words: number;
  chars: number;
}

export type Unparsed = Partial<Record<string, string>>;

export type CardKind = "postac" | "swiat" | "notatka" | "watek";

export interface FieldDef {
  id: string;
  label: string;
  type: string;
  options?: string[];
}

export interface Card {
  id: string;
  kind: string;
  name: string;
  values: Record<string, string>;
  extra: FieldDef[];
  templateId: string | null;
  tags: string[];
  folder: string;
  sortKey: string;
  deletedAt: number | null;
  unparsed?: Unparsed;
}

export interface Template {
  id: string;
  kind: string;
  name: string;
  fields: FieldDef[];
  sortKey: string;
  unparsed?: Unparsed;
}

export interface Link {
  id: string;
  fromId: string;
  toId: string;
  type: string;
  label: string;
  unparsed?: Unparsed;
}

export interface Comment {
  id: string;
  sceneId: string;
  quote: string;
  category: string;
  body: string;
  suggestion: string;
  status: string;
  createdAt: number;
  confidence: string;
  refs: string[];
  unparsed?: Unparsed;
}

export interface PlotStructure {
  id: string;
  name: string;
  template: string;
  createdAt: number;
}

export interface PlotBeat {
  id: string;
  structureId: string;
  title: string;
  description: string;
  sortKey: string;
  position: number | null;
}

export interface CanonFact {
  id: string;
  text: string;
  kind: string;
  subjects: string[];
  sourceScene: string | null;
  validFrom: string | null;
  validTo: string | null;
  status: string;
  origin: string;
  note: string;
  createdAt: number;
  unparsed?: Unparsed;
}

export interface Goals {
  daily: number;
  weekly: number;
  total: number;
}

export type RecordMap<T> = Readonly<Record<string, T>>;
