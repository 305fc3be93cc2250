// The text a document stands for: its plain text (stored beside it, counted,
// searched and read by the assistant), the text of a selection, and the
// anchor text of one block with the document position of every character.
import type { Node as PMNode } from "@tiptap/pm/model";
import { cardDisplayName, type NamedCard } from "./card_names";
import { toDocNode, type SceneDoc } from "./doc";

/** The project's cards by id, as far as mentions need them. */
export type CardNames = Readonly<Record<string, NamedCard>>;

export interface MentionAttrs {
  id?: unknown;
  label?: unknown;
}

function cardOf(cards: CardNames | undefined, id: unknown): NamedCard | undefined {
  return cards && typeof id === "string" && Object.hasOwn(cards, id) ? cards[id] : undefined;
}

function storedLabel(attrs: MentionAttrs): string {
  return typeof attrs.label === "string" && attrs.label !== "" ? attrs.label : "?";
}

/** What a mention shows: its card's current display name, else the label stored at insertion, else "?". */
export function mentionText(attrs: MentionAttrs, cards?: CardNames): string {
  const card = cardOf(cards, attrs.id);
  return card ? cardDisplayName(card) : storedLabel(attrs);
}

function leafText(cards: CardNames | undefined): (node: PMNode) => string {
  return (node) => {
    switch (node.type.name) {
      case "mention":
        return mentionText(node.attrs, cards);
      case "hardBreak":
        return "\n";
      default:
        return "";
    }
  };
}

/**
 * The text blocks in document order joined by two line feeds; a hard break is
 * a line feed, a mention its mention text, a horizontal rule nothing at all.
 */
export function plainText(doc: SceneDoc, cards?: CardNames): string {
  const node = toDocNode(doc);
  return node.textBetween(0, node.content.size, "\n\n", leafText(cards));
}

function textBetween(doc: SceneDoc, from: number, to: number, separator: string, cards?: CardNames): string {
  const node = toDocNode(doc);
  const size = node.content.size;
  const start = Math.max(0, Math.min(from, to, size));
  const end = Math.min(size, Math.max(from, to, 0));
  return node.textBetween(start, end, separator, leafText(cards));
}

/** The same text between two positions, blocks separated by a single space. */
export function selectionText(doc: SceneDoc, from: number, to: number, cards?: CardNames): string {
  return textBetween(doc, from, to, " ", cards);
}

/** The plain text between two positions: blocks joined by a blank line, as the assistant reads a fragment. */
export function plainTextBetween(doc: SceneDoc, from: number, to: number, cards?: CardNames): string {
  return textBetween(doc, from, to, "\n\n", cards);
}

export interface AnchorText {
  text: string;
  /** For each UTF-16 unit of text, the document position it comes from. */
  positions: number[];
}

/**
 * The text of one text block, each UTF-16 unit with the document position it
 * comes from: text nodes as they are, every other inline node as leafText
 * reads it, all its units at the node's position. blockPos is the position
 * just before the block.
 */
export function positionedText(block: PMNode, blockPos: number, leafText: (leaf: PMNode) => string): AnchorText {
  let text = "";
  const positions: number[] = [];
  block.forEach((child, offset) => {
    const pos = blockPos + 1 + offset;
    if (child.isText) {
      const t = child.text ?? "";
      text += t;
      for (let i = 0; i < t.length; i++) positions.push(pos + i);
      return;
    }
    const t = leafText(child);
    text += t;
    for (let i = 0; i < t.length; i++) positions.push(pos);
  });
  return { text, positions };
}

/**
 * The text of one text block as comment anchoring reads it: a mention is its
 * card's trimmed name (or its label, or "?"), a hard break one space, any
 * other inline leaf U+FFFC. blockPos is the position just before the block.
 */
export function anchorText(block: PMNode, blockPos: number, cards?: CardNames): AnchorText {
  return positionedText(block, blockPos, (leaf) => {
    if (leaf.type.name === "mention") {
      const name = cardOf(cards, leaf.attrs.id)?.name.trim();
      return name ? name : storedLabel(leaf.attrs);
    }
    return leaf.type.name === "hardBreak" ? " " : "\ufffc";
  });
}

/** Calls fn with every text block and the position just before it, in document order. */
export function forEachTextBlock(doc: SceneDoc, fn: (block: PMNode, pos: number) => void): void {
  toDocNode(doc).descendants((node, pos) => {
    if (node.isTextblock) {
      fn(node, pos);
      return false;
    }
    return true;
  });
}
