// Finding a phrase in a scene document and replacing it. The phrase is taken
// literally; it never matches across a mention or a line break, and never
// inside a mention's name: per text block the search runs over its text with
// one NUL standing for every inline node that is not text.
import type { Mark, Node as PMNode } from "@tiptap/pm/model";
import { Transform } from "@tiptap/pm/transform";
import { AI_COMMENT } from "./ai_comment_mark";
import { toDocNode, type DocJSON, type DocRange, type SceneDoc } from "./doc";
import { mentionText, forEachTextBlock } from "./doc_text";
import { sceneSchema } from "./schema";

export interface ReplaceOptions {
  query: string;
  replacement: string;
  wholeWord: boolean;
  caseSensitive: boolean;
  /**
   * Whether a comment is still open. When given, the anchors of the others
   * leave a document that gets replacements: the editor would strip them on
   * opening and save, which is not the author's writing.
   */
  isOpenComment?: (id: string) => boolean;
}

export interface ReplaceResult {
  doc: DocJSON;
  count: number;
  excerpt: string;
}

export interface FoundMatches {
  ranges: DocRange[];
  excerpt: string;
}

const HOLE = "\u0000";
const WORD_CHAR = /[\p{L}\p{N}_]/u;
const EXCERPT_BEFORE = 35;
const EXCERPT_AFTER = 55;

/** A pattern matching the query literally, letter case folded the Unicode way unless asked not to. */
export function literalPattern(query: string, caseSensitive: boolean): RegExp {
  return new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), caseSensitive ? "gu" : "giu");
}

/** Whether the query can be searched for at all: not empty, no line break in it or in the replacement. */
export function searchable(query: string, replacement = ""): boolean {
  return query !== "" && !/[\r\n]/.test(query) && !/[\r\n]/.test(replacement);
}

function searchString(block: PMNode): string {
  let text = "";
  block.forEach((child) => {
    text += child.isText ? child.text! : HOLE.repeat(child.nodeSize);
  });
  return text;
}

/** What the author sees of the block between two offsets: mentions by their names, line breaks as spaces. */
function shownText(block: PMNode, from: number, to: number): string {
  let text = "";
  block.forEach((child, offset) => {
    const end = offset + child.nodeSize;
    if (end <= from || offset >= to) return;
    if (child.isText) text += child.text!.slice(Math.max(0, from - offset), to - offset);
    else if (child.type.name === "mention") text += mentionText(child.attrs);
    else text += " ";
  });
  return text;
}

function charBefore(text: string, index: number): string {
  const code = text.codePointAt(index - 2);
  return index >= 2 && code !== undefined && code > 0xffff ? text.slice(index - 2, index) : text.slice(index - 1, index);
}

function charAfter(text: string, index: number): string {
  const code = text.codePointAt(index);
  return code === undefined ? "" : String.fromCodePoint(code);
}

function excerptOf(block: PMNode, from: number, to: number, matched: string, replacement: string): string {
  const before = Array.from(shownText(block, 0, from));
  const after = Array.from(shownText(block, to, block.content.size));
  const head = before.length > EXCERPT_BEFORE ? "…" + before.slice(-EXCERPT_BEFORE).join("") : before.join("");
  const tail = after.length > EXCERPT_AFTER ? after.slice(0, EXCERPT_AFTER).join("") + "…" : after.join("");
  return `${head}【${matched} → ${replacement === "" ? "usuń" : replacement}】${tail}`;
}

/**
 * The ranges of every kept match in document order, and the excerpt of the
 * first one ("…before【match → replacement】after…"; "usuń" for an empty
 * replacement).
 */
export function findMatches(doc: SceneDoc, options: ReplaceOptions): FoundMatches {
  const ranges: DocRange[] = [];
  let excerpt = "";
  if (!searchable(options.query, options.replacement)) return { ranges, excerpt };
  const pattern = literalPattern(options.query, options.caseSensitive);
  forEachTextBlock(doc, (block, pos) => {
    const text = searchString(block);
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
      const start = m.index;
      const end = start + m[0].length;
      if (m[0].length === 0) {
        pattern.lastIndex++;
        continue;
      }
      if (m[0].includes(HOLE)) continue;
      if (options.wholeWord && (WORD_CHAR.test(charBefore(text, start)) || WORD_CHAR.test(charAfter(text, end)))) continue;
      if (ranges.length === 0) excerpt = excerptOf(block, start, end, m[0], options.replacement);
      ranges.push({ from: pos + 1 + start, to: pos + 1 + end });
    }
  });
  return { ranges, excerpt };
}

function closedAnchors(doc: PMNode, isOpen: (id: string) => boolean): Array<{ from: number; to: number; mark: Mark }> {
  const found: Array<{ from: number; to: number; mark: Mark }> = [];
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      if (mark.type.name !== AI_COMMENT) continue;
      const id = mark.attrs.id as unknown;
      if (typeof id !== "string" || !isOpen(id)) found.push({ from: pos, to: pos + node.nodeSize, mark });
    }
    return false;
  });
  return found;
}

/**
 * Replaces every kept match, the last first, so earlier positions hold. The
 * new text carries the marks of the text at the start of its range, so
 * formatting and comment anchors go on over it; an empty replacement deletes.
 * A document without a match comes back as given.
 */
export function replaceInDoc(doc: SceneDoc, options: ReplaceOptions): ReplaceResult {
  const node = toDocNode(doc);
  return replaceFound(node, doc, findMatches(node, options), options);
}

/** The replacement of matches found before in the same document (`doc` is what the caller gave, node its tree). */
export function replaceFound(node: PMNode, doc: SceneDoc, found: FoundMatches, options: ReplaceOptions): ReplaceResult {
  const { ranges, excerpt } = found;
  const json = (doc as PMNode) === node ? node.toJSON() : (doc as DocJSON);
  if (ranges.length === 0) return { doc: json, count: 0, excerpt: "" };
  const tr = new Transform(node);
  for (let i = ranges.length - 1; i >= 0; i--) {
    const { from, to } = ranges[i]!;
    if (options.replacement === "") {
      tr.delete(from, to);
    } else {
      const marks = tr.doc.nodeAt(from)?.marks ?? [];
      tr.replaceWith(from, to, sceneSchema.text(options.replacement, marks));
    }
  }
  if (options.isOpenComment) {
    for (const { from, to, mark } of closedAnchors(tr.doc, options.isOpenComment)) tr.removeMark(from, to, mark);
  }
  return { doc: tr.doc.toJSON() as DocJSON, count: ranges.length, excerpt };
}
