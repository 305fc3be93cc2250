// Writing a read manuscript into the open novel: new chapters after every
// top-level node, their scenes as drafts, all in one batch so a failed write
// leaves the project as it was.
import { host, type Statement } from "../host/api";
import { getState } from "../data/app_state";
import { nextSlice } from "../data/idle_steps";
import { newId, now } from "../data/ids";
import { keyBetween, keysBetween } from "../data/order_keys";
import { notePlainTextChanged } from "../data/plain_text_changes";
import { projectToken } from "../data/project_token";
import { flushAll } from "../data/save_queue";
import { reloadNovel } from "../data/session";
import { slotAfter } from "../data/tree_rules";
import { countText } from "../doc/text_measures";
import type { ImportedChapter, ImportResult } from "./text_import_types";

/** The novel changed under the import (another project was opened meanwhile). */
export const IMPORT_PROJECT_CHANGED = "Projekt zmienił się w trakcie importu. Nic nie zostało zapisane.";

/** Where the next chapter goes and what has been built so far. */
interface Building {
  key: string | null;
  statements: Statement[];
  sceneIds: string[];
}

/** Adds the rows of one chapter and its scenes to what is being built. */
function addChapter(into: Building, chapter: ImportedChapter, title: string, time: number): void {
  const chapterId = newId(time);
  into.key = keyBetween(into.key, null);
  into.statements.push({
    sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, NULL, 'chapter', ?, '', ?, ?, ?)",
    params: [chapterId, title, into.key, time, time],
  });
  const sceneKeys = keysBetween(null, null, chapter.scenes.length);
  chapter.scenes.forEach((scene, i) => {
    const id = newId(time);
    into.sceneIds.push(id);
    const counts = countText(scene.text);
    into.statements.push(
      {
        sql: "INSERT INTO node (id, parent_id, kind, title, summary, sort_key, created_at, updated_at) VALUES (?, ?, 'scene', '', '', ?, ?, ?)",
        params: [id, chapterId, sceneKeys[i]!, time, time],
      },
      { sql: "INSERT INTO scene (node_id, status) VALUES (?, 'szkic')", params: [id] },
      {
        sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        params: [id, JSON.stringify(scene.doc), scene.text, counts.words, counts.chars, time],
      },
    );
  });
}

/**
 * The statements that append result after the top-level key afterKey, and the
 * new scenes' ids. A long manuscript is built in short steps between which
 * the window answers.
 */
export async function importStatements(
  result: ImportResult,
  fileBaseName: string,
  afterKey: string | null,
  time: number,
): Promise<{ statements: Statement[]; sceneIds: string[] }> {
  const building: Building = { key: afterKey, statements: [], sceneIds: [] };
  const lone = result.chapters.length === 1;
  let slice = await nextSlice(true);
  for (const chapter of result.chapters) {
    if (slice.timeLeft() <= 0) slice = await nextSlice(true);
    addChapter(building, chapter, chapter.title || (lone ? fileBaseName : ""), time);
  }
  return { statements: building.statements, sceneIds: building.sceneIds };
}

/**
 * Appends the chapters of result at the end of the open novel and reads the
 * novel again. Imported words are the author's old work, so neither the day's
 * word log nor the work session counts them, and nothing existing gets a revision.
 */
export async function appendImported(result: ImportResult, fileBaseName: string): Promise<void> {
  await flushAll();
  const token = projectToken();
  if (token === null) throw new Error(IMPORT_PROJECT_CHANGED);
  // After the last key trashed nodes included: a trashed chapter restored
  // later must not share its key with an imported one.
  const { left } = slotAfter(getState().nodes, null);
  const { statements, sceneIds } = await importStatements(result, fileBaseName, left, now());
  if (statements.length === 0) return;
  if (projectToken() !== token) throw new Error(IMPORT_PROJECT_CHANGED);
  await host.exec(statements);
  await reloadNovel();
  notePlainTextChanged(...sceneIds);
}
