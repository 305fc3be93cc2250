// Plain text and Markdown into chapters and scenes.
import { ImportBuilder, isChapterLine, isSceneSeparator, paragraphOf, type Inline } from "./import_builder";
import { markdownInline } from "./markdown_inline";
import { collapse } from "./text_spaces";
import type { ImportResult } from "./text_import_types";

function isBlank(line: string): boolean {
  return line.trim() === "";
}

const MD_HEADING = /^#{1,3}[ \t]+(.*)$/;

/** A Markdown heading's title: closing "#"s dropped, escapes and emphasis markers read. */
function headingTitle(raw: string): string {
  const title = raw.replace(/(?:^|[ \t]+)#+[ \t]*$/, "");
  return markdownInline(collapse(title).trim())
    .map((n) => (n.type === "text" ? n.text : " "))
    .join("");
}

/** Plain text or Markdown into chapters and scenes. */
export function parseTextFile(text: string, markdown: boolean): ImportResult {
  const lines = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
  // Blank lines before the first and after the last line of text say nothing
  // about how paragraphs are written (a final line break leaves one).
  let first = 0;
  while (first < lines.length && isBlank(lines[first])) first++;
  let last = lines.length - 1;
  while (last >= first && isBlank(lines[last])) last--;
  let blank = 0;
  for (let i = first; i <= last; i++) if (isBlank(lines[i])) blank++;
  const lineMode = !markdown && blank < 0.1 * (last - first + 1);

  const builder = new ImportBuilder();
  let pending: string[] = [];
  const endParagraph = () => {
    if (pending.length === 0) return;
    const joined = collapse(pending.join(" ")).trim();
    pending = [];
    if (joined === "") return;
    const inline: Inline[] = markdown ? markdownInline(joined) : [{ type: "text", text: joined }];
    builder.add(paragraphOf(inline));
  };
  for (const raw of lines) {
    const line = raw.trim();
    if (line === "") {
      endParagraph();
      continue;
    }
    const heading = markdown ? MD_HEADING.exec(line) : null;
    if (heading) {
      endParagraph();
      builder.newChapter(headingTitle(heading[1]));
    } else if (isSceneSeparator(markdown ? line.replaceAll("\\*", "*") : line)) {
      endParagraph();
      builder.newScene();
    } else if (!markdown && isChapterLine(line)) {
      endParagraph();
      builder.newChapter(line);
    } else {
      pending.push(line);
      if (lineMode) endParagraph();
    }
  }
  endParagraph();
  return builder.done();
}
