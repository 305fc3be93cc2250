// Scene documents as stored (compact JSON of the editor's tree) and as read
// (a node of sceneSchema). A missing attrs member or attribute takes its
// default and a missing content is empty, so imports and drafts may write
// only type, text, content and marks.
import type { JSONContent } from "@tiptap/core";
import { Node as PMNode } from "@tiptap/pm/model";
import { sceneSchema } from "./schema";

export type DocJSON = JSONContent;

/** A document either as read or as its JSON tree; every helper takes both. */
export type SceneDoc = PMNode | DocJSON;

/** A range of document positions, from inclusive, to exclusive. */
export interface DocRange {
  from: number;
  to: number;
}

/** The document of a scene without text: one empty paragraph. */
export function emptyDocJSON(): DocJSON {
  return { type: "doc", content: [{ type: "paragraph" }] };
}

/**
 * Reads a JSON tree. Fails on a root other than doc and on unknown node or
 * mark types; content rules are not checked (see checkedDoc).
 */
export function readDoc(json: DocJSON): PMNode {
  if (json === null || typeof json !== "object" || json.type !== "doc") {
    throw new RangeError("Dokument sceny musi mieć korzeń typu doc");
  }
  return sceneSchema.nodeFromJSON(json);
}

/** Reads a JSON tree and checks it against every rule of the schema; for documents about to be written. */
export function checkedDoc(json: DocJSON): PMNode {
  const doc = readDoc(json);
  doc.check();
  return doc;
}

/** Reads stored JSON text. */
export function parseDoc(text: string): PMNode {
  return readDoc(JSON.parse(text) as DocJSON);
}

export function toDocNode(doc: SceneDoc): PMNode {
  return doc instanceof PMNode ? doc : readDoc(doc);
}
