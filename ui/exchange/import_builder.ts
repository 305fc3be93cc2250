// Line recognisers and the builder shared by the text, Markdown and Word
// readers: chapters are started by headings and chapter lines, scenes by
// separators, and empty scenes or untitled empty chapters never survive.
import { checkedDoc, type DocJSON } from "../doc/doc";
import { plainText } from "../doc/doc_text";
import type { ImportResult } from "./text_import_types";

/** "* * *", "***…", "#", "⁂", "---…", "~~~…" or "§" alone on a line. */
export function isSceneSeparator(line: string): boolean {
  const t = line.trim();
  return /^(?:\*[ \t]*\*[ \t]*\*|\*{3,}|#|⁂|-{3,}|~{3,}|§)$/u.test(t);
}

const CHAPTER_WORD = /^(?:rozdział|rozdzial|rozdz\.|chapter|część|czesc|prolog|epilog)(?:[\s.:]|$)/iu;

/** A short line opening with a chapter word: "Rozdział 3. Powrót", "Prolog", "CZĘŚĆ II". */
export function isChapterLine(line: string): boolean {
  if (line.trim().length >= 80) return false;
  return CHAPTER_WORD.test(line.trimStart());
}

export type Inline = { type: "text"; text: string; marks?: { type: "bold" | "italic" }[] } | { type: "hardBreak" };

/** A paragraph node of the given inline content, with no empty texts. */
export function paragraphOf(inline: Inline[]): DocJSON {
  const content = inline.filter((n) => n.type !== "text" || n.text !== "");
  return content.length > 0 ? { type: "paragraph", content } : { type: "paragraph" };
}

function hasContent(paragraph: DocJSON): boolean {
  return (paragraph.content ?? []).some((n) => n.type === "text" && (n.text ?? "").trim() !== "");
}

interface OpenChapter {
  title: string;
  scenes: DocJSON[][];
}

export class ImportBuilder {
  private readonly chapters: OpenChapter[] = [];

  private currentChapter(): OpenChapter {
    if (this.chapters.length === 0) this.chapters.push({ title: "", scenes: [] });
    return this.chapters[this.chapters.length - 1];
  }

  private currentScene(): DocJSON[] {
    const chapter = this.currentChapter();
    if (chapter.scenes.length === 0) chapter.scenes.push([]);
    return chapter.scenes[chapter.scenes.length - 1];
  }

  newChapter(title: string): void {
    this.chapters.push({ title: title.trim(), scenes: [] });
  }

  newScene(): void {
    const chapter = this.currentChapter();
    const last = chapter.scenes[chapter.scenes.length - 1];
    if (last && last.length > 0) chapter.scenes.push([]);
  }

  add(paragraph: DocJSON): void {
    const scene = this.currentScene();
    if (hasContent(paragraph) || scene.length > 0) scene.push(paragraph);
  }

  done(): ImportResult {
    const steps = this.finish(Infinity);
    let step = steps.next();
    while (!step.done) step = steps.next();
    return step.value;
  }

  /** The same as done, pausing between every so many scenes, for a caller that lets the window breathe. */
  async doneSliced(every: number, pause: () => Promise<void>): Promise<ImportResult> {
    const steps = this.finish(every);
    let step = steps.next();
    while (!step.done) {
      await pause();
      step = steps.next();
    }
    return step.value;
  }

  private *finish(every: number): Generator<void, ImportResult> {
    const chapters = [];
    let n = 0;
    for (const chapter of this.chapters) {
      const scenes = [];
      for (const paragraphs of chapter.scenes) {
        if (!paragraphs.some(hasContent)) continue;
        if (++n % every === 0) yield;
        const doc: DocJSON = { type: "doc", content: paragraphs };
        scenes.push({ doc, text: plainText(checkedDoc(doc)) });
      }
      if (scenes.length > 0 || chapter.title !== "") chapters.push({ title: chapter.title, scenes });
    }
    return { chapters };
  }
}
