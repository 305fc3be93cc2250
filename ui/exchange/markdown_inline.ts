// Emphasis and backslash escapes of one Markdown paragraph, read the way
// CommonMark reads them (delimiter runs, flanking, the rule of three), so a
// text exported with escapes and nested emphasis comes back as it was.
// Other inline syntax (links, code, HTML) stays literal text.
import type { Inline } from "./import_builder";

type Mark = "bold" | "italic";

interface Node {
  text: string;
  mark: Mark | null; // null: a text leaf
  prev: Node | null;
  next: Node | null;
  parent: Node | null;
}

interface Delim {
  node: Node;
  char: string;
  count: number;
  original: number;
  canOpen: boolean;
  canClose: boolean;
  prev: Delim | null;
  next: Delim | null;
}

const ASCII_PUNCT = /[!-/:-@[-`{-~]/;
const PUNCT = /[\p{P}\p{S}]/u;
const SPACE = /[\s\p{Zs}]/u;

function leaf(text: string): Node {
  return { text, mark: null, prev: null, next: null, parent: null };
}

// Leaves in a doubly linked list under the root, so wrapping a run of them
// into emphasis is a relinking.
class List {
  first: Node | null = null;
  last: Node | null = null;
  append(node: Node): void {
    node.prev = this.last;
    node.next = null;
    if (this.last) this.last.next = node;
    else this.first = node;
    this.last = node;
  }
}

function classOf(ch: string | undefined): "space" | "punct" | "other" {
  if (ch === undefined || SPACE.test(ch)) return "space";
  return PUNCT.test(ch) ? "punct" : "other";
}

function charBefore(text: string, i: number): string | undefined {
  if (i <= 0) return undefined;
  const cp = text.codePointAt(i - 1)!;
  return cp >= 0xdc00 && cp <= 0xdfff && i >= 2 ? text.slice(i - 2, i) : text[i - 1];
}

function charAt(text: string, i: number): string | undefined {
  if (i >= text.length) return undefined;
  return String.fromCodePoint(text.codePointAt(i)!);
}

/** The inline nodes of one paragraph's Markdown source. */
export function markdownInline(source: string): Inline[] {
  const root = new List();
  let delimTop: Delim | null = null;
  let pending = "";
  const flush = () => {
    if (pending !== "") root.append(leaf(pending));
    pending = "";
  };
  let i = 0;
  while (i < source.length) {
    const ch = source[i];
    if (ch === "\\" && i + 1 < source.length && ASCII_PUNCT.test(source[i + 1])) {
      pending += source[i + 1];
      i += 2;
      continue;
    }
    if (ch === "*" || ch === "_") {
      let j = i;
      while (j < source.length && source[j] === ch) j++;
      const before = classOf(charBefore(source, i));
      const after = classOf(charAt(source, j));
      const left = after !== "space" && (after !== "punct" || before !== "other");
      const right = before !== "space" && (before !== "punct" || after !== "other");
      const canOpen = ch === "*" ? left : left && (!right || before === "punct");
      const canClose = ch === "*" ? right : right && (!left || after === "punct");
      flush();
      const node = leaf(source.slice(i, j));
      root.append(node);
      if (canOpen || canClose) {
        const delim: Delim = { node, char: ch, count: j - i, original: j - i, canOpen, canClose, prev: delimTop, next: null };
        if (delimTop) delimTop.next = delim;
        delimTop = delim;
      }
      i = j;
      continue;
    }
    pending += ch;
    i++;
  }
  flush();
  processEmphasis(root, delimTop);
  const out: Inline[] = [];
  flatten(root.first, [], out);
  return merge(out);
}

function removeDelim(d: Delim): void {
  if (d.prev) d.prev.next = d.next;
  if (d.next) d.next.prev = d.prev;
}

function unlink(node: Node, list: { first: Node | null; last: Node | null }): void {
  if (node.prev) node.prev.next = node.next;
  else list.first = node.next;
  if (node.next) node.next.prev = node.prev;
  else list.last = node.prev;
}

function processEmphasis(root: List, top: Delim | null): void {
  let bottom: Delim | null = top;
  while (bottom && bottom.prev) bottom = bottom.prev;
  const openersBottom = new Map<string, Delim | null>();
  let closer: Delim | null = bottom;
  while (closer) {
    if (!closer.canClose) {
      closer = closer.next;
      continue;
    }
    const key = `${closer.char}${closer.canOpen ? 3 : 0}${closer.original % 3}`;
    const floor = openersBottom.get(key) ?? null;
    let opener = closer.prev;
    let found = false;
    while (opener && opener !== floor) {
      const oddMatch =
        (closer.canOpen || opener.canClose) &&
        closer.original % 3 !== 0 &&
        (opener.original + closer.original) % 3 === 0;
      if (opener.char === closer.char && opener.canOpen && !oddMatch) {
        found = true;
        break;
      }
      opener = opener.prev;
    }
    const oldCloser: Delim = closer;
    if (found && opener) {
      const use = closer.count >= 2 && opener.count >= 2 ? 2 : 1;
      opener.count -= use;
      closer.count -= use;
      opener.node.text = opener.node.text.slice(0, opener.count);
      closer.node.text = closer.node.text.slice(0, closer.count);
      wrap(root, opener.node, closer.node, use === 2 ? "bold" : "italic");
      // Delimiters between the two become literal text.
      opener.next = closer;
      closer.prev = opener;
      if (opener.count === 0) {
        removeNode(root, opener.node);
        removeDelim(opener);
      }
      if (closer.count === 0) {
        const next: Delim | null = closer.next;
        removeNode(root, closer.node);
        removeDelim(closer);
        closer = next;
      }
    } else {
      closer = closer.next;
    }
    if (!found) {
      openersBottom.set(key, oldCloser.prev);
      if (!oldCloser.canOpen) removeDelim(oldCloser);
    }
  }
}

// Nodes live either at the root list or inside an emphasis node; both are
// linked the same way, the emphasis node keeping its first and last child.
interface Siblings {
  first: Node | null;
  last: Node | null;
}

const emphasisLists = new WeakMap<Node, Siblings>();

function siblingsOf(root: List, node: Node): Siblings {
  return node.parent ? emphasisLists.get(node.parent)! : root;
}

function removeNode(root: List, node: Node): void {
  unlink(node, siblingsOf(root, node));
}

/**
 * Moves the nodes strictly between opener and closer into a new emphasis node
 * placed after the opener. Delimiters still open always sit at the top level:
 * those between a matched pair leave the stack as plain text.
 */
function wrap(_root: List, opener: Node, closer: Node, mark: Mark): void {
  const emphasis: Node = { text: "", mark, prev: null, next: null, parent: opener.parent };
  const inner: Siblings = { first: null, last: null };
  emphasisLists.set(emphasis, inner);
  let node = opener.next;
  while (node && node !== closer) {
    const next: Node | null = node.next;
    node.parent = emphasis;
    node.prev = inner.last;
    node.next = null;
    if (inner.last) inner.last.next = node;
    else inner.first = node;
    inner.last = node;
    node = next;
  }
  emphasis.prev = opener;
  emphasis.next = closer;
  opener.next = emphasis;
  closer.prev = emphasis;
}

function flatten(node: Node | null, marks: Mark[], out: Inline[]): void {
  for (let n = node; n; n = n.next) {
    if (n.mark) {
      const inner = emphasisLists.get(n)!;
      flatten(inner.first, marks.includes(n.mark) ? marks : [...marks, n.mark], out);
    } else if (n.text !== "") {
      const sorted = (["bold", "italic"] as const).filter((m) => marks.includes(m));
      out.push(sorted.length > 0 ? { type: "text", text: n.text, marks: sorted.map((type) => ({ type })) } : { type: "text", text: n.text });
    }
  }
}

function markKey(n: Inline): string {
  return n.type === "text" ? (n.marks ?? []).map((m) => m.type).join(",") : "";
}

function merge(nodes: Inline[]): Inline[] {
  const out: Inline[] = [];
  for (const n of nodes) {
    const last = out[out.length - 1];
    if (last && last.type === "text" && n.type === "text" && markKey(last) === markKey(n)) {
      out[out.length - 1] = { ...last, text: last.text + n.text };
    } else out.push(n);
  }
  return out;
}
