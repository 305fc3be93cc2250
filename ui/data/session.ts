// The project session: opening, creating, loading, reloading, renaming,
// closing and removing the novel, and the state that goes with it.
import { host } from "../host/api";
import { getState, noEntitySelection, SELECTED_KEY_PREFIX, selectNode, setState } from "./app_state";
import { newId, now } from "./ids";
import { bumpProjectToken } from "./project_token";
import { loadCanon, loadCards, loadComments, loadGoals, loadPlot, loadTree } from "./load_project";
import { readLocal } from "./local_store";
import { migrateSchema, newerVersionMessage, NOT_A_PROJECT, RefusedFileError } from "./migrate";
import { SCHEMA_VERSION } from "./migrations";
import { createNode } from "./tree_ops";
import { forgetCurrentSession, sessionWritesDone } from "./work_session";

export const UNTITLED_NOVEL = "Bez tytułu";

// SQLite's own words for a file that is not a database at all.
const NOT_A_DATABASE = "file is not a database";
// The host's refusal of a newer file, in the words of newerVersionMessage.
const NEWER_FILE = /^Ten projekt został zapisany nowszą wersją Kalamo \(schemat (\d+)\)/;

/**
 * Opens an existing project file: the host opens it, the schema is brought up
 * to date, and the state is filled. A file that is not a Kalamo project is
 * refused with a Polish message before anything is written into it.
 */
export async function openNovel(path: string): Promise<void> {
  bumpProjectToken();
  try {
    await host.openProject(path, SCHEMA_VERSION);
  } catch (error) {
    if (error === NOT_A_DATABASE) throw new RefusedFileError(NOT_A_PROJECT, "foreign");
    const newer = typeof error === "string" ? NEWER_FILE.exec(error) : null;
    if (newer) throw new RefusedFileError(newerVersionMessage(Number(newer[1])), "newer");
    throw error;
  }
  try {
    await migrateSchema({ refuseEmpty: true });
  } catch (error) {
    // Nothing of ours was written into a refused file; let the host let go
    // of it, so no later write of the page can land in it.
    if (error instanceof RefusedFileError) await host.closeProject().catch(() => undefined);
    throw error;
  }
  await loadNovel(path);
  bumpProjectToken();
}

/** Makes a new project file titled `title`, with one chapter holding one scene, and selects the scene. */
export async function createNovel(title: string): Promise<void> {
  const path = await host.newProjectPath(newId());
  bumpProjectToken();
  await host.openProject(path);
  await migrateSchema();
  await host.exec([
    { sql: "INSERT INTO meta (key, value) VALUES ('name', ?), ('created_at', ?)", params: [title, String(now())] },
  ]);
  await loadNovel(path);
  bumpProjectToken();
  const chapterId = await createNode("chapter", null);
  const sceneId = await createNode("scene", chapterId);
  selectNode(sceneId);
}

/**
 * Fills the state from the open project file in one update. The running work
 * session ends unless keepSession says the same novel is only read again.
 */
export async function loadNovel(path: string, keepSession = false): Promise<void> {
  if (!keepSession) forgetCurrentSession();
  const tree = await loadTree();
  const [cards, goals, comments, plot, canon] = await Promise.all([
    loadCards(),
    loadGoals(),
    loadComments(),
    loadPlot(),
    loadCanon(),
  ]);
  const remembered = readLocal(SELECTED_KEY_PREFIX + path);
  setState({
    project: { path, name: tree.meta.name ?? UNTITLED_NOVEL },
    nodes: tree.nodes,
    scenes: tree.scenes,
    stats: tree.stats,
    selectedId: remembered !== null && tree.nodes[remembered] ? remembered : null,
    entities: cards.entities,
    templates: cards.templates,
    links: cards.links,
    goals: goals.goals,
    todayWords: goals.todayWords,
    comments,
    structures: plot.structures,
    beats: plot.beats,
    canon,
    activeComment: null,
    emergencyPath: null,
    emergencyAt: null,
    activeVariant: null,
    entitySel: noEntitySelection(),
    showTrash: false,
    saveStatus: "saved",
    saveError: null,
  });
}

/**
 * Reads the open project again, after an operation that changed many rows at
 * once. An import, split or replace is part of the author's sitting, so the
 * work session goes on; a restored copy is another past, and it ends there.
 */
export async function reloadNovel(options: { restored?: boolean } = {}): Promise<void> {
  const project = getState().project;
  if (!project) return;
  await migrateSchema();
  await loadNovel(project.path, !options.restored);
}

export async function renameNovel(title: string): Promise<void> {
  await host.exec([{ sql: "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', ?)", params: [title] }]);
  setState((s) => (s.project ? { project: { ...s.project, name: title } } : {}));
}

const closedProject = () => ({ project: null, nodes: {}, scenes: {}, stats: {}, selectedId: null });

/** Closes the project (the host takes its closing backup); when that fails the project stays open. */
export async function closeNovel(): Promise<void> {
  await sessionWritesDone();
  bumpProjectToken();
  await host.closeProject();
  forgetCurrentSession();
  setState({ ...closedProject(), entities: {}, links: {}, templates: {} });
}

/** Moves the open project's file to the removed-projects folder; the caller has flushed pending saves. */
export async function removeNovel(): Promise<void> {
  const project = getState().project;
  if (!project) return;
  bumpProjectToken();
  await host.removeProject(project.path);
  setState(closedProject());
}
