// The Word reader's HTML into chapters and scenes: headings and wholly bold
// chapter lines start chapters, separator paragraphs start scenes, list items
// are paragraphs of their own.
import { ImportBuilder, isChapterLine, isSceneSeparator, paragraphOf, type Inline } from "./import_builder";
import { collapse } from "./text_spaces";
import type { ImportResult } from "./text_import_types";

type Mark = "bold" | "italic";

function markOf(tag: string): Mark | null {
  if (tag === "strong" || tag === "b") return "bold";
  if (tag === "em" || tag === "i") return "italic";
  return null;
}

const BLOCK_EDGE = new Set(["p", "td", "th", "tr", "li"]);
const LISTS = new Set(["ul", "ol"]);

/** Whether an element is the reader's link back from a note to its mark in the text. */
function isNoteBackLink(el: Element): boolean {
  return el.tagName.toLowerCase() === "a" && /^#(?:footnote|endnote)-ref-/.test(el.getAttribute("href") ?? "");
}

/**
 * The inline content of one element as a paragraph's nodes. Inside it, the
 * edges of paragraphs, cells, rows and list items are spaces, so cells never
 * fuse; lists nested in a list item are left to their own items.
 */
function inlineOf(root: Element, skipLists: boolean): Inline[] {
  const out: Inline[] = [];
  const space = () => out.push({ type: "text", text: " " });
  const walk = (node: Node, marks: Mark[]) => {
    if (node.nodeType === 3) {
      const text = node.nodeValue ?? "";
      if (text !== "") {
        const sorted = (["bold", "italic"] as const).filter((m) => marks.includes(m));
        out.push(sorted.length > 0 ? { type: "text", text, marks: sorted.map((type) => ({ type })) } : { type: "text", text });
      }
      return;
    }
    if (node.nodeType !== 1) return;
    const el = node as Element;
    const tag = el.tagName.toLowerCase();
    if (tag === "br") {
      out.push({ type: "hardBreak" });
      return;
    }
    if (tag === "img" || isNoteBackLink(el)) return;
    if (skipLists && LISTS.has(tag) && el !== root) return;
    const mark = markOf(tag);
    const inner = mark && !marks.includes(mark) ? [...marks, mark] : marks;
    const edge = BLOCK_EDGE.has(tag) && el !== root;
    if (edge) space();
    for (let c = el.firstChild; c; c = c.nextSibling) walk(c, inner);
    if (edge) space();
  };
  walk(root, []);
  return tidy(out);
}

/** White space collapsed, trimmed at the paragraph's ends and around line breaks, equal neighbours joined. */
function tidy(nodes: Inline[]): Inline[] {
  const out: Inline[] = [];
  let atLineStart = true;
  for (const n of nodes) {
    if (n.type === "hardBreak") {
      trimEnd(out);
      out.push(n);
      atLineStart = true;
      continue;
    }
    let text = collapse(n.text);
    const prev = out[out.length - 1];
    const prevEndsInSpace = prev?.type === "text" && prev.text.endsWith(" ");
    if ((atLineStart || prevEndsInSpace) && text.startsWith(" ")) text = text.slice(1);
    if (text === "") continue;
    atLineStart = false;
    if (prev && prev.type === "text" && sameMarks(prev, n)) out[out.length - 1] = { ...prev, text: prev.text + text };
    else out.push({ ...n, text });
  }
  trimEnd(out);
  // A line break at either end of a paragraph shows nothing.
  while (out[0]?.type === "hardBreak") out.shift();
  while (out[out.length - 1]?.type === "hardBreak") {
    out.pop();
    trimEnd(out);
  }
  return out;
}

function sameMarks(a: Inline, b: Inline): boolean {
  const key = (n: Inline) => (n.type === "text" ? (n.marks ?? []).map((m) => m.type).join() : "");
  return key(a) === key(b);
}

function trimEnd(out: Inline[]): void {
  const last = out[out.length - 1];
  if (last?.type !== "text") return;
  const text = last.text.replace(/ $/, "");
  if (text === "") out.pop();
  else out[out.length - 1] = { ...last, text };
}

function blockText(el: Element): string {
  return collapse(el.textContent ?? "").trim();
}

function bodyOf(html: string): HTMLElement {
  // A detached document: nothing in it loads, runs or is shown.
  return new DOMParser().parseFromString(`<!doctype html><html><body>${html}</body></html>`, "text/html").body;
}

/** Reads the body's blocks into the builder, pausing (yielding) every so many. */
function* readBlocks(body: HTMLElement, builder: ImportBuilder, every: number): Generator<void> {
  let n = 0;
  for (let el = body.firstElementChild; el; el = el.nextElementSibling) {
    if (++n % every === 0) yield;
    const tag = el.tagName.toLowerCase();
    const text = blockText(el);
    if (/^h[1-6]$/.test(tag)) {
      builder.newChapter(text);
    } else if (text !== "" && isSceneSeparator(text)) {
      builder.newScene();
    } else if (tag === "p" && isChapterLine(text) && isOneBoldRun(el, text)) {
      builder.newChapter(text);
    } else if (LISTS.has(tag)) {
      for (const item of Array.from(el.querySelectorAll("li"))) builder.add(paragraphOf(inlineOf(item, true)));
    } else if (text !== "") {
      builder.add(paragraphOf(inlineOf(el, false)));
    }
  }
}

/** The reader's HTML into chapters and scenes. */
export function parseDocxHtml(html: string): ImportResult {
  const builder = new ImportBuilder();
  for (const _ of readBlocks(bodyOf(html), builder, Infinity));
  return builder.done();
}

// About 20–40 ms of work each on a long novel.
const SLICE_BLOCKS = 500;
const SLICE_SCENES = 40;

/** The same, in slices between which the window goes on answering. */
export async function parseDocxHtmlSliced(html: string): Promise<ImportResult> {
  const body = bodyOf(html);
  await nextTask();
  const builder = new ImportBuilder();
  for (const _ of readBlocks(body, builder, SLICE_BLOCKS)) await nextTask();
  return builder.doneSliced(SLICE_SCENES, nextTask);
}

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function isOneBoldRun(p: Element, text: string): boolean {
  const strong = p.querySelector("strong, b");
  return strong !== null && blockText(strong) === text;
}

