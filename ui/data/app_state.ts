// The application state: one record mirroring the open project and what the
// author is looking at. Data operations write the project first and change
// this record only after the write succeeded.
import { createStore } from "zustand/vanilla";
import { readLocal, writeLocal } from "./local_store";
import type {
  CanonFact,
  Card,
  CardKind,
  Comment,
  Goals,
  Link,
  PlotBeat,
  PlotStructure,
  RecordMap,
  ScenePlan,
  Template,
  TextStats,
  TreeNode,
} from "./records";

export type RightTab = "scena" | "ai" | "uwagi" | "podglad";
export type SaveStatus = "saved" | "saving" | "error";

export interface AppState {
  project: { path: string; name: string } | null;
  nodes: RecordMap<TreeNode>;
  scenes: RecordMap<ScenePlan>;
  stats: RecordMap<TextStats>;
  selectedId: string | null;
  view: string;
  showTrash: boolean;
  emergencyPath: string | null;
  emergencyAt: number | null;
  activeVariant: string | null;
  saveStatus: SaveStatus;
  saveError: string | null;
  reloadNonce: number;
  entities: RecordMap<Card>;
  templates: RecordMap<Template>;
  links: RecordMap<Link>;
  entitySel: Record<CardKind, string | null>;
  /** A passage to select when the scene's editor shows it: a comment's anchor (else its quote), or a phrase. */
  highlight: { sceneId: string; query: string; commentId?: string } | null;
  goals: Goals;
  todayWords: number;
  comments: RecordMap<Comment>;
  activeComment: string | null;
  rightTab: RightTab;
  pendingNote: { sceneId: string; from: number; to: number; quote: string } | null;
  planMode: string;
  structures: RecordMap<PlotStructure>;
  beats: RecordMap<PlotBeat>;
  charMap: boolean;
  worldMap: boolean;
  tourOpen: boolean;
  helpOpen: boolean;
  recapOpen: boolean;
  aiSettingsOpen: boolean;
  canon: RecordMap<CanonFact>;
}

export const RIGHT_TAB_KEY = "kalamo.rightTab";
export const PLAN_MODE_KEY = "kalamo.planMode";
export const SELECTED_KEY_PREFIX = "kalamo.selected.";

export function rememberedRightTab(): RightTab {
  const stored = readLocal(RIGHT_TAB_KEY);
  return stored === "ai" || stored === "uwagi" || stored === "podglad" ? stored : "scena";
}

export function rememberedPlanMode(): string {
  return readLocal(PLAN_MODE_KEY) || "karty";
}

export function noEntitySelection(): Record<CardKind, string | null> {
  return { postac: null, swiat: null, notatka: null, watek: null };
}

export function initialState(): AppState {
  return {
    project: null,
    nodes: {},
    scenes: {},
    stats: {},
    selectedId: null,
    view: "tekst",
    showTrash: false,
    emergencyPath: null,
    emergencyAt: null,
    activeVariant: null,
    saveStatus: "saved",
    saveError: null,
    reloadNonce: 0,
    entities: {},
    templates: {},
    links: {},
    entitySel: noEntitySelection(),
    highlight: null,
    goals: { daily: 0, weekly: 0, total: 0 },
    todayWords: 0,
    comments: {},
    activeComment: null,
    rightTab: rememberedRightTab(),
    pendingNote: null,
    planMode: rememberedPlanMode(),
    structures: {},
    beats: {},
    charMap: false,
    worldMap: false,
    tourOpen: false,
    helpOpen: false,
    recapOpen: false,
    aiSettingsOpen: false,
    canon: {},
  };
}

export const appStore = createStore<AppState>(() => initialState());

export const getState = (): AppState => appStore.getState();

export function setState(changes: Partial<AppState> | ((state: AppState) => Partial<AppState>)): void {
  appStore.setState(changes);
}

/** Starts over with no project open, re-reading the remembered values. */
export function resetAppState(): void {
  appStore.setState(initialState(), true);
}

// The tab and the plan mode are remembered together whenever either changes.
function rememberTabAndMode(): void {
  const { rightTab, planMode } = getState();
  writeLocal(RIGHT_TAB_KEY, rightTab);
  writeLocal(PLAN_MODE_KEY, planMode);
}

/** Opens the AI settings dialog (from the menu, the AI panel or an error box). */
export function openAiSettings(): void {
  setState({ aiSettingsOpen: true });
}

export function closeAiSettings(): void {
  setState({ aiSettingsOpen: false });
}

export function setRightTab(rightTab: RightTab): void {
  setState({ rightTab });
  rememberTabAndMode();
}

export function setPlanMode(planMode: string): void {
  setState({ planMode });
  rememberTabAndMode();
}

/** Selects a tree node and leaves the trash; the selection is remembered per project. */
export function selectNode(id: string | null): void {
  setState({ selectedId: id, showTrash: false });
  const project = getState().project;
  if (project && id !== null) writeLocal(SELECTED_KEY_PREFIX + project.path, id);
}
