// A fresh empty novel open in the test host, scenes added to it by title, and
// a look at the card rows as the file holds them.
import { expect } from "vitest";
import { host, type Row } from "../host/api";
import { getState } from "../data/app_state";
import { loadCards } from "../data/load_project";
import { migrateSchema } from "../data/migrate";
import { loadNovel } from "../data/session";
import { createNode, updateNode } from "../data/tree_ops";

export async function emptyNovel(name = "karty"): Promise<string> {
  const path = await host.newProjectPath(name);
  await host.openProject(path);
  await migrateSchema();
  await loadNovel(path);
  return path;
}

/** Writes raw rows and reads the project again, as if the file had come from elsewhere. */
export async function withRows(sql: string): Promise<void> {
  await host.script(sql);
  await loadNovel(getState().project!.path);
}

export async function entityRow(id: string): Promise<Row | undefined> {
  return (await host.query("SELECT * FROM entity WHERE id = ?", [id]))[0];
}

/** The state's cards, templates and links must be what the file holds. */
export async function expectCardsMatchFile(): Promise<void> {
  const file = await loadCards();
  const { entities, templates, links } = getState();
  expect(entities).toEqual(file.entities);
  expect(templates).toEqual(file.templates);
  expect(links).toEqual(file.links);
}

/** A new scene at the end of the chapter, with the title; its id. */
export async function titledScene(chapter: string, title: string): Promise<string> {
  const id = await createNode("scene", chapter);
  await updateNode(id, { title });
  return id;
}
