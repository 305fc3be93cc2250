// World maps and their markers (rows of `world_map` and `map_marker`). Maps are
// not kept in the application state: the map view reads them when it opens
// and after each change. A picture can be megabytes of data URL, so the
// choice of maps reads names only and the picture of the shown map alone.
import { host } from "../host/api";
import { newId, now } from "./ids";
import { readLocal, writeLocal } from "./local_store";

export interface MapName {
  id: string;
  name: string;
}

export interface WorldMap extends MapName {
  /** A data URL of a JPEG picture. */
  image: string;
}

export interface MapMarker {
  id: string;
  mapId: string;
  entityId: string;
  /** Fractions 0–1 of the picture's width and height from its top-left corner. */
  x: number;
  y: number;
}

/** Where the map shown last is remembered; one value for all projects. */
export const SHOWN_MAP_KEY = "kalamo.worldmap";

/** A position as a fraction of the picture: inside 0–1, anything unreadable at 0. */
export function clampFraction(value: number): number {
  if (!Number.isFinite(value) || value < 0) return 0;
  return value > 1 ? 1 : value;
}

const BY_CREATION = "ORDER BY created_at, rowid";

export async function listMaps(): Promise<WorldMap[]> {
  const rows = await host.query(`SELECT id, name, image FROM world_map ${BY_CREATION}`);
  return rows.map((r) => ({ id: String(r.id), name: String(r.name), image: String(r.image) }));
}

/** Every map's id and name, by creation time, without the pictures. */
export async function listMapNames(): Promise<MapName[]> {
  const rows = await host.query(`SELECT id, name FROM world_map ${BY_CREATION}`);
  return rows.map((r) => ({ id: String(r.id), name: String(r.name) }));
}

/** One map's picture, or null when there is no such map. */
export async function readMapImage(id: string): Promise<string | null> {
  const rows = await host.query("SELECT image FROM world_map WHERE id = ?", [id]);
  return rows.length === 0 ? null : String(rows[0]!.image);
}

export async function listMarkers(mapId: string): Promise<MapMarker[]> {
  const rows = await host.query("SELECT id, map_id, entity_id, x, y FROM map_marker WHERE map_id = ? ORDER BY rowid", [mapId]);
  return rows.map((r) => ({
    id: String(r.id),
    mapId: String(r.map_id),
    entityId: String(r.entity_id),
    x: Number(r.x),
    y: Number(r.y),
  }));
}

export async function createMap(name: string, image: string): Promise<string> {
  const time = now();
  const id = newId(time);
  await host.exec([{ sql: "INSERT INTO world_map (id, name, image, created_at) VALUES (?, ?, ?, ?)", params: [id, name, image, time] }]);
  return id;
}

export async function renameMap(id: string, name: string): Promise<void> {
  await host.exec([{ sql: "UPDATE world_map SET name = ? WHERE id = ?", params: [name, id] }]);
}

/** The map with its markers, in one batch; the cards the markers point at stay. */
export async function deleteMap(id: string): Promise<void> {
  await host.exec([
    { sql: "DELETE FROM map_marker WHERE map_id = ?", params: [id] },
    { sql: "DELETE FROM world_map WHERE id = ?", params: [id] },
  ]);
}

export async function addMarker(mapId: string, entityId: string, x: number, y: number): Promise<string> {
  const id = newId();
  await host.exec([
    {
      sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) VALUES (?, ?, ?, ?, ?)",
      params: [id, mapId, entityId, clampFraction(x), clampFraction(y)],
    },
  ]);
  return id;
}

export async function moveMarker(id: string, x: number, y: number): Promise<void> {
  await host.exec([{ sql: "UPDATE map_marker SET x = ?, y = ? WHERE id = ?", params: [clampFraction(x), clampFraction(y), id] }]);
}

export async function deleteMarker(id: string): Promise<void> {
  await host.exec([{ sql: "DELETE FROM map_marker WHERE id = ?", params: [id] }]);
}

/** The map to show: the remembered one when it belongs to this project, else the first; null without maps. */
export function mapToShow(maps: readonly MapName[], remembered: string | null = readLocal(SHOWN_MAP_KEY)): string | null {
  if (remembered !== null && maps.some((m) => m.id === remembered)) return remembered;
  return maps[0]?.id ?? null;
}

export function rememberShownMap(id: string): void {
  writeLocal(SHOWN_MAP_KEY, id);
}
