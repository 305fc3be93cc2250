// The export as plain text, and the block layout it shares with Markdown:
// blocks joined by an empty line, quotes and list items written as line
// prefixes, the file ending with one line feed.
import type { Block, Inline, SequenceEntry } from "./export_sequence";

/** What tells plain text and Markdown apart. */
export interface FlatStyle {
  actHeading(title: string): string;
  chapterHeading(title: string): string;
  sceneTitle(title: string): string;
  separator: string;
  quotePrefix: string;
  bullet: string;
  inline(inline: readonly Inline[]): string;
}

export const TEXT_SEPARATOR = "* * *";

export const plainStyle: FlatStyle = {
  actHeading: (title) => title.toLocaleUpperCase("pl"),
  chapterHeading: (title) => title,
  sceneTitle: (title) => title,
  separator: TEXT_SEPARATOR,
  quotePrefix: "    ",
  bullet: "- ",
  inline: (inline) => inline.map((part) => (part.kind === "break" ? "\n" : part.text)).join(""),
};

function renderBlocks(blocks: readonly Block[], prefix: string, style: FlatStyle, out: string[]): void {
  for (const block of blocks) {
    switch (block.kind) {
      case "paragraph":
        out.push(prefix + style.inline(block.inline));
        break;
      case "rule":
        out.push(style.separator);
        break;
      case "quote":
        renderBlocks(block.blocks, style.quotePrefix, style, out);
        break;
      case "list":
        block.items.forEach((item, k) => {
          renderBlocks(item, prefix + (block.ordered ? `${block.start + k}. ` : style.bullet), style, out);
        });
        break;
    }
  }
}

/** A scene's text: its blocks joined by an empty line. */
export function renderSceneFlat(blocks: readonly Block[], style: FlatStyle): string {
  const out: string[] = [];
  renderBlocks(blocks, "", style, out);
  return out.join("\n\n");
}

/** The blocks one entry adds to the file. */
export function entryBlocks(entry: SequenceEntry, sceneTitles: boolean, style: FlatStyle): string[] {
  const out: string[] = [];
  if (entry.actTitle !== null) out.push(style.actHeading(entry.actTitle));
  if (entry.chapterTitle !== null) out.push(style.chapterHeading(entry.chapterTitle));
  entry.scenes.forEach((scene, i) => {
    if (sceneTitles) out.push(style.sceneTitle(scene.title));
    else if (i > 0) out.push(style.separator);
    if (scene.blocks) {
      const text = renderSceneFlat(scene.blocks, style);
      if (text.trim() !== "") out.push(text);
    }
  });
  return out;
}

/** The whole file from its blocks. */
export function joinFlat(blocks: readonly string[]): string {
  return blocks.join("\n\n") + "\n";
}
