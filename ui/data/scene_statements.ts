// Statements that operations rewriting scene texts in bulk (split, merge,
// replace, version swaps) put into their one batch: the text without the
// editor's bookkeeping, a revision of an old text, and the copy of a scene's
// links.
import { host, type Statement } from "../host/api";
import { checkedDoc, type DocJSON } from "../doc/doc";
import { plainText, type CardNames } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { newId } from "./ids";

const UPSERT_TEXT =
  "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, ?, ?, ?) " +
  "ON CONFLICT(scene_id) DO UPDATE SET doc = excluded.doc, plain = excluded.plain, words = excluded.words, " +
  "chars = excluded.chars, updated_at = excluded.updated_at";

export interface WrittenText {
  statement: Statement;
  plain: string;
  words: number;
  chars: number;
}

/**
 * The upsert of a scene's text with its plain text and counts, and nothing
 * else: no day log, no automatic revision, no node time. The document is
 * checked against the schema first, so an invalid one fails the operation
 * before anything is written (a RangeError with the schema's message).
 */
export function writeSceneText(sceneId: string, doc: DocJSON, cards: CardNames | undefined, time: number): WrittenText {
  const node = checkedDoc(doc);
  const plain = plainText(node, cards);
  const { words, chars } = countText(plain);
  return {
    statement: { sql: UPSERT_TEXT, params: [sceneId, JSON.stringify(doc), plain, words, chars, time] },
    plain,
    words,
    chars,
  };
}

/**
 * A revision of the given document (stored JSON text or a tree) under the
 * scene, with the word count of its plain text when not given.
 */
export function revisionOf(
  sceneId: string,
  doc: DocJSON | string,
  reason: string,
  time: number,
  words?: number,
  cards?: CardNames,
): Statement {
  const text = typeof doc === "string" ? doc : JSON.stringify(doc);
  const count = words ?? (typeof doc === "string" ? 0 : countText(plainText(checkedDoc(doc), cards)).words);
  return {
    sql: "INSERT INTO scene_revision (id, scene_id, doc, words, reason, created_at) VALUES (?, ?, ?, ?, ?, ?)",
    params: [newId(time), sceneId, text, count, reason, time],
  };
}

/**
 * Gives the target scene every link the source scene has (same card or beat,
 * same type, same label), each with a fresh id; links the target already has
 * are left as they are (the unique index ignores the copy).
 */
export async function copyLinks(fromId: string, toId: string, time: number): Promise<Statement[]> {
  const rows = await host.query("SELECT to_id, type, attrs FROM link WHERE from_id = ? ORDER BY created_at, id", [fromId]);
  return rows.map((row) => {
    const label = linkLabel(row.attrs);
    return {
      sql: "INSERT OR IGNORE INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      params: [newId(time), toId, String(row.to_id), String(row.type), JSON.stringify(label === undefined ? {} : { label }), time],
    };
  });
}

function linkLabel(attrs: unknown): unknown {
  try {
    const parsed = JSON.parse(String(attrs ?? "{}")) as unknown;
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>).label : undefined;
  } catch {
    return undefined;
  }
}
