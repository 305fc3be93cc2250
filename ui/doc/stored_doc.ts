// Reading a stored document for editing. A stored text that does not parse,
// or that holds a node or mark type the schema does not know, or breaks its
// content rules, is never turned into an empty document: reading it fails
// with a BrokenDocError that keeps the stored text, so the editor can show it
// read-only and nothing saves over it.
import { checkedDoc, type DocJSON } from "./doc";

export class BrokenDocError extends Error {
  /** The stored JSON text, exactly as read. */
  readonly raw: string;
  /** The plain text stored beside it, when there is one. */
  readonly plain: string;
  /** What is wrong, in a few Polish words. */
  readonly detail: string;

  constructor(raw: string, plain: string, detail: string) {
    super(`Zapisanego tekstu nie da się otworzyć w edytorze (${detail}).`);
    this.name = "BrokenDocError";
    this.raw = raw;
    this.plain = plain;
    this.detail = detail;
  }
}

/** Why the schema refused a document, in the author's words. */
export function brokenDetail(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  const node = /Unknown node type: (\S+)/.exec(message);
  if (node) return `nieznany rodzaj fragmentu „${node[1]}”`;
  const mark = /There is no mark type (\S+) in this schema/.exec(message);
  if (mark) return `nieznany rodzaj wyróżnienia „${mark[1]}”`;
  return "dokument nie pasuje do budowy tekstu sceny";
}

/** The document of a stored JSON text, checked against the schema. */
export function readStoredDoc(raw: string, plain: string): DocJSON {
  let json: unknown;
  try {
    json = JSON.parse(raw);
  } catch {
    throw new BrokenDocError(raw, plain, "zapis nie jest poprawnym dokumentem JSON");
  }
  try {
    checkedDoc(json as DocJSON);
    return json as DocJSON;
  } catch (error) {
    throw new BrokenDocError(raw, plain, brokenDetail(error));
  }
}

/** A document of plain paragraphs made from a text: blocks at empty lines, line feeds inside them as line breaks. */
export function docFromPlainText(text: string): DocJSON {
  const blocks = text.split(/\n{2,}/);
  const content: DocJSON[] = blocks.map((block) => {
    const lines = block.split("\n");
    const inline: DocJSON[] = [];
    lines.forEach((line, i) => {
      if (i > 0) inline.push({ type: "hardBreak" });
      if (line !== "") inline.push({ type: "text", text: line });
    });
    return inline.length > 0 ? { type: "paragraph", content: inline } : { type: "paragraph" };
  });
  return { type: "doc", content: content.length > 0 ? content : [{ type: "paragraph" }] };
}
