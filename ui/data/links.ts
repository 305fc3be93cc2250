// Links: scenes to characters, places, threads and plot beats, and cards to
// each other (`powiazanie`). One link per pair of ends and type.
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import { UNREADABLE_KEPT } from "./cards";
import { newId, now } from "./ids";
import type { Link, RecordMap } from "./records";

export const RELATION = "powiazanie";

export function findLink(links: RecordMap<Link>, fromId: string, toId: string, type: string): Link | undefined {
  return Object.values(links).find((l) => l.fromId === fromId && l.toId === toId && l.type === type);
}

/** Links fromId to toId; an existing link of the same ends and type is returned unchanged, label included. */
export async function createLink(fromId: string, toId: string, type: string, label = ""): Promise<string> {
  const existing = findLink(getState().links, fromId, toId, type);
  if (existing) return existing.id;
  const time = now();
  const link: Link = { id: newId(time), fromId, toId, type, label };
  await host.exec([
    {
      sql: "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [link.id, fromId, toId, type, JSON.stringify({ label }), time],
    },
  ]);
  setState((s) => ({ links: { ...s.links, [link.id]: link } }));
  return link.id;
}

/** Rewrites the link's attributes as holding only the label. */
export async function setLinkLabel(id: string, label: string): Promise<void> {
  if (getState().links[id]?.unparsed?.attrs !== undefined) throw new Error(UNREADABLE_KEPT);
  await host.exec([{ sql: "UPDATE link SET attrs = ? WHERE id = ?", params: [JSON.stringify({ label }), id] }]);
  setState((s) => (s.links[id] ? { links: { ...s.links, [id]: { ...s.links[id], label } } } : {}));
}

export async function deleteLink(id: string): Promise<void> {
  await host.exec([{ sql: "DELETE FROM link WHERE id = ?", params: [id] }]);
  setState((s) => {
    const links = { ...s.links };
    delete links[id];
    return { links };
  });
}

/**
 * The link a mention of a card in a scene makes: a character with
 * `scena-postac`, a place (template `t-lokacja`) with `scena-miejsce`; other
 * cards get none. Returns the link's id, or null when none belongs.
 */
export async function linkMention(sceneId: string, cardId: string): Promise<string | null> {
  const card = getState().entities[cardId];
  if (!card) return null;
  if (card.kind === "postac") return createLink(sceneId, cardId, "scena-postac");
  if (card.kind === "swiat" && card.templateId === "t-lokacja") return createLink(sceneId, cardId, "scena-miejsce");
  return null;
}
