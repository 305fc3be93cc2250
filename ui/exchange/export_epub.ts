// The export as an EPUB 3 book for readers: one XHTML file per entry, a table
// of contents nesting chapters under their acts, the same separators and
// paragraph indents as the Word document. Loaded on first use only.
import { strToU8, zipSync, type Zippable } from "fflate";
import type { Block, Inline, SequenceEntry } from "./export_sequence";
import { TEXT_SEPARATOR } from "./export_text";
import { xmlText } from "./xml_text";

export const UNTITLED_BOOK = "Bez tytułu";
export const NAV_TITLE = "Spis treści";

const MARK_TAGS = { bold: "strong", italic: "em", underline: "u", strike: "s" } as const;

function inlineXhtml(inline: readonly Inline[]): string {
  return inline
    .map((part) => {
      if (part.kind === "break") return "<br/>";
      let out = xmlText(part.text);
      for (const mark of [...part.marks].reverse()) out = `<${MARK_TAGS[mark]}>${out}</${MARK_TAGS[mark]}>`;
      return out;
    })
    .join("");
}

const SEPARATOR = `<p class="sep">${TEXT_SEPARATOR}</p>`;

interface NavItem {
  label: string;
  href: string;
  actId: string | null;
  children: NavItem[];
}

interface TextFile {
  name: string;
  title: string;
  body: string;
}

export interface EpubMeta {
  /** The book's id without "urn:uuid:". */
  id: string;
  title: string;
  author: string;
  /** The time written into the package as its modification time. */
  modified: Date;
}

const STYLE = `body { font-family: serif; line-height: 1.5; }
h1, h2, h3 { text-align: center; font-weight: normal; }
h3 { text-align: left; font-weight: bold; font-size: 1em; }
p { margin: 0; text-indent: 1cm; }
p.first, p.sep, blockquote p, li p { text-indent: 0; }
p.sep { text-align: center; margin: 1em 0; }
blockquote { margin: 0.5em 1.27cm; }
`;

/** Builds the book's files entry by entry. */
export class EpubBook {
  private readonly files: TextFile[] = [];
  private readonly nav: NavItem[] = [];
  private first = true;

  constructor(private readonly sceneTitles: boolean) {}

  addEntry(entry: SequenceEntry): void {
    const name = `tekst-${String(this.files.length + 1).padStart(4, "0")}.xhtml`;
    const body: string[] = [];
    let title: string | null = null;
    if (entry.actTitle !== null) {
      body.push(`<h1>${xmlText(entry.actTitle.toLocaleUpperCase("pl"))}</h1>`);
      title = entry.actTitle;
      this.nav.push({ label: entry.actTitle, href: name, actId: entry.actId, children: [] });
    }
    if (entry.chapterTitle !== null) {
      const tag = entry.actId !== null ? "h2" : "h1";
      // Under its act's heading the chapter has a place of its own to link to.
      const id = entry.actTitle !== null ? ' id="rozdzial"' : "";
      body.push(`<${tag}${id}>${xmlText(entry.chapterTitle)}</${tag}>`);
      title ??= entry.chapterTitle;
      const item: NavItem = { label: entry.chapterTitle, href: id ? `${name}#rozdzial` : name, actId: null, children: [] };
      const act = this.nav[this.nav.length - 1];
      if (entry.actId !== null && act && act.actId === entry.actId) act.children.push(item);
      else this.nav.push(item);
    }
    entry.scenes.forEach((scene, i) => {
      if (this.sceneTitles) body.push(`<h3>${xmlText(scene.title)}</h3>`);
      else if (i > 0) body.push(SEPARATOR);
      this.first = true;
      if (scene.blocks) this.blocks(scene.blocks, body);
    });
    if (title === null) {
      title = entry.scenes[0]?.title ?? UNTITLED_BOOK;
      this.nav.push({ label: title, href: name, actId: null, children: [] });
    }
    this.files.push({ name, title, body: body.join("\n") });
  }

  private blocks(blocks: readonly Block[], out: string[]): void {
    for (const block of blocks) {
      switch (block.kind) {
        case "paragraph":
          out.push(`<p${this.first ? ' class="first"' : ""}>${inlineXhtml(block.inline)}</p>`);
          this.first = false;
          break;
        case "rule":
          out.push(SEPARATOR);
          this.first = true;
          break;
        case "quote":
          out.push("<blockquote>");
          this.blocks(block.blocks, out);
          out.push("</blockquote>");
          this.first = true;
          break;
        case "list": {
          const tag = block.ordered ? "ol" : "ul";
          out.push(block.ordered && block.start !== 1 ? `<ol start="${block.start}">` : `<${tag}>`);
          for (const item of block.items) {
            out.push("<li>");
            this.blocks(item, out);
            out.push("</li>");
          }
          out.push(`</${tag}>`);
          this.first = false;
          break;
        }
      }
    }
  }

  /** The zipped book; the mimetype comes first and uncompressed, as readers require. */
  pack(meta: EpubMeta): Uint8Array {
    const title = meta.title.trim() || UNTITLED_BOOK;
    if (this.files.length === 0) this.addEntry({ actTitle: null, chapterTitle: title, actId: null, chapterId: null, scenes: [] });
    const files: Zippable = {
      mimetype: [strToU8("application/epub+zip"), { level: 0 }],
      "META-INF/container.xml": strToU8(CONTAINER),
      "OEBPS/content.opf": strToU8(this.packageDocument(meta, title)),
      "OEBPS/spis.xhtml": strToU8(xhtml(NAV_TITLE, `<nav epub:type="toc" id="toc">\n<h1>${NAV_TITLE}</h1>\n${navList(this.nav)}\n</nav>`)),
      "OEBPS/styl.css": strToU8(STYLE),
    };
    for (const file of this.files) files[`OEBPS/${file.name}`] = strToU8(xhtml(file.title, file.body));
    return zipSync(files, { level: 6 });
  }

  private packageDocument(meta: EpubMeta, title: string): string {
    const modified = meta.modified.toISOString().replace(/\.\d{3}Z$/, "Z");
    const creator = meta.author.trim() ? `\n<dc:creator>${xmlText(meta.author.trim())}</dc:creator>` : "";
    const items = this.files.map((f, i) => `<item id="t${i + 1}" href="${f.name}" media-type="application/xhtml+xml"/>`);
    const refs = this.files.map((_, i) => `<itemref idref="t${i + 1}"/>`);
    return `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id-ksiazki" xml:lang="pl">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:identifier id="id-ksiazki">urn:uuid:${meta.id}</dc:identifier>
<dc:title>${xmlText(title)}</dc:title>${creator}
<dc:language>pl</dc:language>
<meta property="dcterms:modified">${modified}</meta>
</metadata>
<manifest>
<item id="spis" href="spis.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="styl" href="styl.css" media-type="text/css"/>
${items.join("\n")}
</manifest>
<spine>
<itemref idref="spis"/>
${refs.join("\n")}
</spine>
</package>
`;
  }
}

const CONTAINER = `<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles>
<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
</rootfiles>
</container>
`;

function navList(items: readonly NavItem[]): string {
  const li = items.map((item) => {
    const children = item.children.length > 0 ? `\n${navList(item.children)}\n` : "";
    return `<li><a href="${xmlText(item.href)}">${xmlText(item.label)}</a>${children}</li>`;
  });
  return `<ol>\n${li.join("\n")}\n</ol>`;
}

function xhtml(title: string, body: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="pl" lang="pl">
<head>
<meta charset="UTF-8"/>
<title>${xmlText(title)}</title>
<link rel="stylesheet" type="text/css" href="styl.css"/>
</head>
<body>
${body}
</body>
</html>
`;
}

/** A fresh random id in the form of a UUID, version 4. */
export function newBookId(): string {
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
