// What reading a DOCX, Markdown or text file yields, before anything is
// written to the project: chapters in order, each holding its scenes.
import type { DocJSON } from "../doc/doc";

export interface ImportedScene {
  /** A doc node of paragraphs (text with bold/italic marks, hard breaks), already passed through checkedDoc. */
  doc: DocJSON;
  /** The scene's plain text: paragraphs joined by an empty line, a hard break as a line feed. */
  text: string;
}

export interface ImportedChapter {
  /** Trimmed; empty for a chapter the file gave no title. */
  title: string;
  /** Never empty unless the chapter has a title; every scene holds text. */
  scenes: ImportedScene[];
}

export interface ImportResult {
  chapters: ImportedChapter[];
}

export interface ImportSummary {
  chapters: number;
  scenes: number;
  words: number;
}

/** A file the reader refuses; the message is Polish and is shown as it is. */
export class ImportReadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ImportReadError";
  }
}

/** What a file's lower-cased name says it is. */
export type ImportFileKind = "docx" | "markdown" | "text";

export function importFileKind(fileName: string): ImportFileKind {
  const name = fileName.toLowerCase();
  if (name.endsWith(".docx")) return "docx";
  if (name.endsWith(".md") || name.endsWith(".markdown")) return "markdown";
  return "text";
}

/** The file's name without folder and without its last extension. */
export function fileBaseName(fileName: string): string {
  const name = fileName.split(/[\\/]/).pop() ?? fileName;
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}
