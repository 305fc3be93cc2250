// What an export writes, in reading order: entries of an optional act title,
// an optional chapter title and their scenes, each scene's stored document
// turned into a few plain blocks every format renders alike.
//
// Stored documents are read leniently: a node type this version does not
// know is rendered through its children, so an export never refuses a book
// the editor would only show read-only. A text that is not JSON at all stops
// the export with the scene's title.
import { host } from "../host/api";
import type { NodeMap } from "../data/tree_rules";
import { childrenOf } from "../data/tree_rules";
import type { TreeNode } from "../data/records";

export interface ExportOptions {
  /** The node to export, or null for the whole book. */
  rootId: string | null;
  /** Each scene introduced by its title (true) or scenes parted by a separator (false). */
  sceneTitles: boolean;
}

export type MarkName = "bold" | "italic" | "underline" | "strike";

export type Inline = { kind: "text"; text: string; marks: MarkName[] } | { kind: "break" };

export type Block =
  | { kind: "paragraph"; inline: Inline[] }
  | { kind: "rule" }
  | { kind: "quote"; blocks: Block[] }
  | { kind: "list"; ordered: boolean; start: number; items: Block[][] };

export interface SequenceScene {
  id: string;
  title: string;
  /** The scene's blocks, or null when the scene was never saved. */
  blocks: Block[] | null;
}

export interface SequenceEntry {
  actTitle: string | null;
  chapterTitle: string | null;
  /** The act the entry lies in, whether or not it carries the act's title. */
  actId: string | null;
  chapterId: string | null;
  scenes: SequenceScene[];
}

/** An entry before its scenes are read. */
export interface PlannedEntry extends Omit<SequenceEntry, "scenes"> {
  scenes: Array<{ id: string; title: string }>;
}

export class ExportError extends Error {
  override name = "ExportError";
}

export function unreadableSceneText(title: string): string {
  return `Nie udało się odczytać tekstu sceny „${title}”: zapis nie jest poprawnym dokumentem JSON. Eksport przerwano.`;
}

/** The entries of the export in reading order, titles already made display titles. */
export function planSequence(nodes: NodeMap, rootId: string | null, titleOf: (node: TreeNode) => string): PlannedEntry[] {
  const out: PlannedEntry[] = [];
  const scenesOf = (chapter: TreeNode) =>
    childrenOf(nodes, chapter.id)
      .filter((n) => n.kind === "scene")
      .map((n) => ({ id: n.id, title: titleOf(n) }));
  const visit = (node: TreeNode, actTitle: string | null, actId: string | null) => {
    if (node.kind === "act") {
      const children = childrenOf(nodes, node.id);
      if (children.length === 0) {
        out.push({ actTitle: titleOf(node), chapterTitle: null, actId: node.id, chapterId: null, scenes: [] });
        return;
      }
      // The act's title goes before its first child only.
      children.forEach((child, i) => visit(child, i === 0 ? titleOf(node) : null, node.id));
    } else if (node.kind === "chapter") {
      out.push({ actTitle, chapterTitle: titleOf(node), actId, chapterId: node.id, scenes: scenesOf(node) });
    } else {
      out.push({ actTitle: null, chapterTitle: null, actId: null, chapterId: null, scenes: [{ id: node.id, title: titleOf(node) }] });
    }
  };
  const root = rootId === null ? undefined : nodes[rootId];
  if (root) {
    visit(root, null, null);
  } else {
    for (const node of childrenOf(nodes, null)) visit(node, null, null);
  }
  return out;
}

/** How many scenes are read from the project at a time. */
export const READ_CHUNK = 200;

/** The names of all cards, trashed ones too, for the text of mentions. */
export async function cardNames(): Promise<Map<string, string>> {
  const rows = await host.query("SELECT id, name FROM entity");
  return new Map(rows.map((r) => [String(r.id), typeof r.name === "string" ? r.name : ""]));
}

/** A mention's text in an export: the card's trimmed current name, else the stored label, else nothing. */
export function mentionExportText(attrs: unknown, names: ReadonlyMap<string, string>): string {
  const a = isObject(attrs) ? attrs : {};
  if (typeof a.id === "string") {
    const name = names.get(a.id)?.trim();
    if (name) return name;
  }
  return typeof a.label === "string" ? a.label : "";
}

export interface ReadTimes {
  /** Milliseconds spent waiting for the project's rows. */
  read: number;
}

/** The plan cut into runs of whole entries of about READ_CHUNK scenes each. */
function readChunks(plan: readonly PlannedEntry[]): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  let next = 0;
  while (next < plan.length) {
    let end = next;
    let count = 0;
    while (end < plan.length && (count === 0 || count + plan[end]!.scenes.length <= READ_CHUNK)) {
      count += plan[end]!.scenes.length;
      end++;
    }
    out.push([next, end]);
    next = end;
  }
  return out;
}

async function readStored(entries: readonly PlannedEntry[]): Promise<Map<string, string>> {
  const ids = entries.flatMap((e) => e.scenes.map((s) => s.id));
  const stored = new Map<string, string>();
  for (let i = 0; i < ids.length; i += READ_CHUNK) {
    const part = ids.slice(i, i + READ_CHUNK);
    const rows = await host.query(
      `SELECT scene_id, doc FROM scene_text WHERE scene_id IN (${part.map(() => "?").join(", ")})`,
      part,
    );
    for (const row of rows) stored.set(String(row.scene_id), String(row.doc ?? ""));
  }
  return stored;
}

/**
 * The entries with their scenes read, a chunk of scenes at a time, so only
 * the entries being rendered hold their documents. The next chunk is asked
 * for while this one is rendered: the host reads as the page builds.
 */
export async function* readSequence(
  plan: readonly PlannedEntry[],
  names: ReadonlyMap<string, string>,
  times: ReadTimes = { read: 0 },
): AsyncGenerator<SequenceEntry> {
  const chunks = readChunks(plan);
  const ask = (k: number) => {
    const promise = readStored(plan.slice(...chunks[k]!));
    // Awaited in turn; an export stopped earlier must not leave it unhandled.
    promise.catch(() => undefined);
    return promise;
  };
  let pending = chunks.length > 0 ? ask(0) : null;
  for (let k = 0; k < chunks.length; k++) {
    const started = performance.now();
    const stored = await pending!;
    times.read += performance.now() - started;
    pending = k + 1 < chunks.length ? ask(k + 1) : null;
    for (const entry of plan.slice(...chunks[k]!)) {
      yield {
        ...entry,
        scenes: entry.scenes.map((scene) => {
          const raw = stored.get(scene.id);
          return { ...scene, blocks: raw === undefined ? null : sceneBlocks(parseStored(raw, scene.title), names) };
        }),
      };
    }
  }
}

function parseStored(raw: string, title: string): unknown {
  try {
    return JSON.parse(raw);
  } catch {
    throw new ExportError(unreadableSceneText(title));
  }
}

type Json = Record<string, unknown>;

function isObject(v: unknown): v is Json {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function contentOf(node: Json): unknown[] {
  return Array.isArray(node.content) ? node.content : [];
}

const MARKS: ReadonlySet<string> = new Set<MarkName>(["bold", "italic", "underline", "strike"]);
const INLINE_TYPES: ReadonlySet<string> = new Set(["text", "hardBreak", "mention"]);

function marksOf(node: Json): MarkName[] {
  if (!Array.isArray(node.marks)) return [];
  const out: MarkName[] = [];
  for (const mark of node.marks) {
    const type = isObject(mark) ? mark.type : undefined;
    if (typeof type === "string" && MARKS.has(type) && !out.includes(type as MarkName)) out.push(type as MarkName);
  }
  return out;
}

function inlineOf(nodes: readonly unknown[], names: ReadonlyMap<string, string>, out: Inline[] = []): Inline[] {
  for (const node of nodes) {
    if (!isObject(node)) continue;
    if (node.type === "text") {
      if (typeof node.text === "string" && node.text !== "") out.push({ kind: "text", text: node.text, marks: marksOf(node) });
    } else if (node.type === "hardBreak") {
      out.push({ kind: "break" });
    } else if (node.type === "mention") {
      const text = mentionExportText(node.attrs, names);
      if (text !== "") out.push({ kind: "text", text, marks: marksOf(node) });
    } else {
      inlineOf(contentOf(node), names, out);
    }
  }
  return out;
}

function listStart(node: Json): number {
  const start = isObject(node.attrs) ? node.attrs.start : undefined;
  const n = typeof start === "number" ? start : typeof start === "string" ? Number(start) : NaN;
  return Number.isSafeInteger(n) && n >= 0 ? n : 1;
}

function blocksOf(nodes: readonly unknown[], names: ReadonlyMap<string, string>, out: Block[] = []): Block[] {
  let loose: unknown[] = [];
  // Inline content found among blocks (under a node of an unknown kind) makes a paragraph of its own.
  const flush = () => {
    if (loose.length > 0) out.push({ kind: "paragraph", inline: inlineOf(loose, names) });
    loose = [];
  };
  for (const node of nodes) {
    if (!isObject(node)) continue;
    if (typeof node.type === "string" && INLINE_TYPES.has(node.type)) {
      loose.push(node);
      continue;
    }
    flush();
    switch (node.type) {
      case "paragraph":
        out.push({ kind: "paragraph", inline: inlineOf(contentOf(node), names) });
        break;
      case "horizontalRule":
        out.push({ kind: "rule" });
        break;
      case "blockquote":
        out.push({ kind: "quote", blocks: blocksOf(contentOf(node), names) });
        break;
      case "bulletList":
      case "orderedList":
        out.push({
          kind: "list",
          ordered: node.type === "orderedList",
          start: node.type === "orderedList" ? listStart(node) : 1,
          items: contentOf(node).map((item) =>
            isObject(item) && item.type === "listItem" ? blocksOf(contentOf(item), names) : blocksOf([item], names),
          ),
        });
        break;
      default:
        blocksOf(contentOf(node), names, out);
    }
  }
  flush();
  return out;
}

/** The blocks of a stored document (parsed JSON of any shape). */
export function sceneBlocks(doc: unknown, names: ReadonlyMap<string, string>): Block[] {
  if (!isObject(doc)) return [];
  return doc.type === "doc" ? blocksOf(contentOf(doc), names) : blocksOf([doc], names);
}

// A turn through a message port: a chain of zero timeouts is held back 4 ms
// each from the fifth on, a quarter of a long export spent idle.
function nextTask(): Promise<void> {
  if (typeof MessageChannel === "undefined") return new Promise<void>((resolve) => setTimeout(resolve, 0));
  return new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Gives the page a turn to draw and answer input in a long export. */
export function makeYielder(every = 12): () => Promise<void> {
  let last = performance.now();
  return async () => {
    if (performance.now() - last < every) return;
    await nextTask();
    last = performance.now();
  };
}
