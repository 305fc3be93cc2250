// Helpers the import readers' tests share, to compare results at a glance.
import type { DocJSON } from "../doc/doc";
import type { ImportResult } from "./text_import_types";

/** Chapters as [title, scene texts] pairs. */
export function shape(result: ImportResult): [string, string[]][] {
  return result.chapters.map((c) => [c.title, c.scenes.map((s) => s.text)]);
}

/** A paragraph's inline content written back with <b>, <i> and ⏎, to compare marks at a glance. */
export function marked(paragraph: DocJSON): string {
  return (paragraph.content ?? [])
    .map((n) => {
      if (n.type === "hardBreak") return "⏎";
      let t = n.text ?? "";
      const marks = (n.marks ?? []).map((m) => m.type);
      if (marks.includes("italic")) t = `<i>${t}</i>`;
      if (marks.includes("bold")) t = `<b>${t}</b>`;
      return t;
    })
    .join("");
}
