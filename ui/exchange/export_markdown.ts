// The export as Markdown: headings "#", "##", "###", the separator with its
// asterisks escaped, emphasis opened and closed where marks start and end.
import type { Inline, MarkName } from "./export_sequence";
import type { FlatStyle } from "./export_text";

const DELIMITERS: Partial<Record<MarkName, string>> = { bold: "**", italic: "*", strike: "~~" };

interface Piece {
  s: string;
  delimiter: boolean;
}

// A closing delimiter goes before the whitespace that ends the text so far:
// "*tak *" is no emphasis to a reader.
function closeBeforeSpace(pieces: Piece[], delimiter: string): void {
  let at = pieces.length;
  while (at > 0) {
    const piece = pieces[at - 1]!;
    if (piece.delimiter) break;
    const trimmed = piece.s.replace(/\s+$/, "");
    if (trimmed === "") {
      at--;
      continue;
    }
    if (trimmed.length < piece.s.length) {
      pieces.splice(at - 1, 1, { s: trimmed, delimiter: false }, { s: piece.s.slice(trimmed.length), delimiter: false });
    }
    break;
  }
  pieces.splice(at, 0, { s: delimiter, delimiter: true });
}

/**
 * A marker at the start of a line that would make a list, heading, quote,
 * rule or code block of ordinary text gets a backslash; nothing else does.
 */
export function escapeLineStart(text: string): string {
  const m = /^([ \t]{0,3})([^]*)$/.exec(text)!;
  const [, indent, rest] = m as unknown as [string, string, string];
  let escaped = rest;
  if (/^#{1,6}(?=[ \t]|$)/.test(rest) || /^[>]/.test(rest) || /^[-+*](?=[ \t]|$)/.test(rest)) escaped = "\\" + rest;
  else if (/^([-*_])[ \t]*\1[ \t]*\1/.test(rest) || /^(`{3,}|~{3,})/.test(rest) || /^=+[ \t]*$/.test(rest)) escaped = "\\" + rest;
  else if (/^<[A-Za-z/!?]/.test(rest)) escaped = "\\" + rest;
  else escaped = rest.replace(/^(\d{1,9})([.)])(?=[ \t]|$)/, "$1\\$2");
  return indent + escaped;
}

function markdownLine(parts: ReadonlyArray<{ text: string; marks: MarkName[] }>): string {
  // Neighbouring runs alike in what Markdown shows are one run.
  const runs: Array<{ text: string; marks: MarkName[] }> = [];
  for (const part of parts) {
    const marks = part.marks.filter((m) => DELIMITERS[m] !== undefined);
    const last = runs[runs.length - 1];
    if (last && last.marks.length === marks.length && last.marks.every((m) => marks.includes(m))) last.text += part.text;
    else runs.push({ text: part.text, marks });
  }
  const pieces: Piece[] = [];
  const open: MarkName[] = [];
  const closeDownTo = (level: number) => {
    while (open.length > level) closeBeforeSpace(pieces, DELIMITERS[open.pop()!]!);
  };
  for (const run of runs) {
    // Whitespace alone changes nothing: it stays inside an emphasis that goes on.
    if (/^\s*$/.test(run.text)) {
      pieces.push({ s: run.text, delimiter: false });
      continue;
    }
    const ending = open.findIndex((m) => !run.marks.includes(m));
    closeDownTo(ending < 0 ? open.length : ending);
    const lead = /^\s*/.exec(run.text)![0];
    if (lead) pieces.push({ s: lead, delimiter: false });
    for (const mark of run.marks) {
      if (open.includes(mark)) continue;
      open.push(mark);
      pieces.push({ s: DELIMITERS[mark]!, delimiter: true });
    }
    pieces.push({ s: run.text.slice(lead.length), delimiter: false });
  }
  closeDownTo(0);
  const firstDelimiter = pieces.findIndex((p) => p.delimiter);
  const head = pieces.slice(0, firstDelimiter < 0 ? pieces.length : firstDelimiter).map((p) => p.s).join("");
  const tail = firstDelimiter < 0 ? "" : pieces.slice(firstDelimiter).map((p) => p.s).join("");
  return escapeLineStart(head) + tail;
}

/** Inline text in Markdown: a hard break as two spaces and a line feed, emphasis closed at each break. */
export function markdownInline(inline: readonly Inline[]): string {
  const lines: string[] = [];
  let line: Array<{ text: string; marks: MarkName[] }> = [];
  for (const part of inline) {
    if (part.kind === "break") {
      lines.push(markdownLine(line));
      line = [];
    } else {
      line.push(part);
    }
  }
  lines.push(markdownLine(line));
  return lines.join("  \n");
}

export const markdownStyle: FlatStyle = {
  actHeading: (title) => "# " + title,
  chapterHeading: (title) => "## " + title,
  sceneTitle: (title) => "### " + title,
  separator: "\\* \\* \\*",
  quotePrefix: "> ",
  bullet: "- ",
  inline: markdownInline,
};
