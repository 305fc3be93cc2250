// The outline of a Manuskript project (folders and texts under "outline/")
// as acts, chapters and scenes. Top-level folders become acts, or chapters
// when they hold only texts; a folder holding texts or nothing is a chapter;
// folders in between are dropped and their chapters kept in order; texts
// beside folders gather in a chapter named after their folder.
import type { NodeKind } from "../data/records";
import { headerValue, parseHeaderFile, type HeaderFile } from "./manuskript_header";

interface OutlineText {
  kind: "text";
  path: string;
  header: HeaderFile;
}

interface OutlineFolder {
  kind: "folder";
  path: string;
  header: HeaderFile | null;
  items: Array<OutlineText | OutlineFolder>;
}

export interface PlannedNode {
  /** Index of the node in the plan; parents come before their children. */
  ref: number;
  parent: number | null;
  kind: NodeKind;
  title: string;
  /** The header the node comes from; null for a chapter made for stray texts. */
  header: HeaderFile | null;
  path: string;
}

export interface OutlinePlan {
  nodes: PlannedNode[];
  /** Titles of the folders that were dropped, in outline order. */
  dropped: string[];
}

const ORDER = /^(\d+)-/;

// Items are written "<position>-<slug>"; positions are compared as numbers so
// a hand-made "10-…" does not come before "2-…".
function compareNames(a: string, b: string): number {
  const na = ORDER.exec(a);
  const nb = ORDER.exec(b);
  if (na && nb && na[1] !== nb[1]) return Number(na[1]) - Number(nb[1]);
  return a < b ? -1 : a > b ? 1 : 0;
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/** A title from a file or folder name: the position and extension removed, underscores as spaces. */
export function titleFromName(name: string): string {
  return name
    .replace(ORDER, "")
    .replace(/\.(md|txt)$/i, "")
    .replaceAll("_", " ")
    .trim();
}

function isOutlineText(name: string): boolean {
  return name !== "folder.txt" && /\.(md|txt)$/i.test(name);
}

function readOutline(files: Readonly<Record<string, string>>): OutlineFolder {
  const root: OutlineFolder = { kind: "folder", path: "outline", header: null, items: [] };
  const folders = new Map<string, OutlineFolder>([["outline", root]]);
  const folderAt = (path: string): OutlineFolder => {
    let folder = folders.get(path);
    if (!folder) {
      folder = { kind: "folder", path, header: null, items: [] };
      folders.set(path, folder);
      folderAt(path.slice(0, path.lastIndexOf("/"))).items.push(folder);
    }
    return folder;
  };
  for (const [path, text] of Object.entries(files)) {
    if (!path.startsWith("outline/")) continue;
    const dir = path.slice(0, path.lastIndexOf("/"));
    const name = baseName(path);
    if (name === "folder.txt") folderAt(dir).header = parseHeaderFile(text);
    else if (isOutlineText(name)) folderAt(dir).items.push({ kind: "text", path, header: parseHeaderFile(text) });
  }
  for (const folder of folders.values()) folder.items.sort((a, b) => compareNames(baseName(a.path), baseName(b.path)));
  return root;
}

function titleOf(item: OutlineText | OutlineFolder): string {
  const written = item.header ? headerValue(item.header, "title").trim() : "";
  return written || titleFromName(baseName(item.path));
}

const hasFolders = (folder: OutlineFolder) => folder.items.some((i) => i.kind === "folder");

export function planOutline(files: Readonly<Record<string, string>>, bookTitle: string): OutlinePlan {
  const nodes: PlannedNode[] = [];
  const dropped: string[] = [];
  const add = (parent: number | null, kind: NodeKind, title: string, header: HeaderFile | null, path: string) => {
    const ref = nodes.length;
    nodes.push({ ref, parent, kind, title, header, path });
    return ref;
  };
  const scenes = (chapter: number, texts: readonly OutlineText[]) => {
    for (const text of texts) add(chapter, "scene", titleOf(text), text.header, text.path);
  };
  // Texts of a folder that also holds folders: each run of them a chapter named after the folder.
  const placeItems = (parent: number | null, folder: OutlineFolder, strayTitle: string) => {
    let stray: OutlineText[] = [];
    const flush = () => {
      if (stray.length === 0) return;
      scenes(add(parent, "chapter", strayTitle, null, folder.path), stray);
      stray = [];
    };
    for (const item of folder.items) {
      if (item.kind === "text") {
        stray.push(item);
        continue;
      }
      flush();
      if (!hasFolders(item)) {
        scenes(add(parent, "chapter", titleOf(item), item.header, item.path), item.items as OutlineText[]);
      } else if (parent === null) {
        placeItems(add(null, "act", titleOf(item), item.header, item.path), item, titleOf(item));
      } else {
        dropped.push(titleOf(item));
        placeItems(parent, item, titleOf(item));
      }
    }
    flush();
  };
  placeItems(null, readOutline(files), bookTitle);
  return { nodes, dropped };
}
