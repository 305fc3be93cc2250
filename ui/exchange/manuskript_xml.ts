// The few XML files of a Manuskript project (world.opml, plots.xml,
// revisions.xml) hold elements with attributes and nothing else: a small
// reader of start and end tags is enough, and works where no DOM parser is.

export interface XmlElement {
  name: string;
  attrs: Record<string, string>;
  children: XmlElement[];
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

export function decodeXmlText(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (whole, name: string) => {
    if (name.startsWith("#x")) return safeChar(parseInt(name.slice(2), 16), whole);
    if (name.startsWith("#")) return safeChar(parseInt(name.slice(1), 10), whole);
    return ENTITIES[name] ?? whole;
  });
}

function safeChar(code: number, whole: string): string {
  return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) ? String.fromCodePoint(code) : whole;
}

const TAG = /<(\/?)([A-Za-z_][\w.-]*)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/g;
const ATTR = /([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

/** The elements of a document as a tree under a nameless root; comments, declarations and text are skipped. */
export function readXml(text: string): XmlElement {
  const root: XmlElement = { name: "", attrs: {}, children: [] };
  const stack: XmlElement[] = [root];
  const body = text.replace(/<!--[\s\S]*?-->/g, "").replace(/<[?!][\s\S]*?>/g, "");
  for (const match of body.matchAll(TAG)) {
    const [, closing, name, attrText, selfClosing] = match;
    if (closing) {
      // An end tag closes the nearest open element of its name.
      const at = stack.map((e) => e.name).lastIndexOf(name!);
      if (at > 0) stack.length = at;
      continue;
    }
    const attrs: Record<string, string> = {};
    for (const a of attrText!.matchAll(ATTR)) attrs[a[1]!] = decodeXmlText(a[2] ?? a[3] ?? "");
    const element: XmlElement = { name: name!, attrs, children: [] };
    stack[stack.length - 1]!.children.push(element);
    if (!selfClosing) stack.push(element);
  }
  return root;
}

/** Every element of a name in document order, at any depth. */
export function elementsNamed(root: XmlElement, name: string): XmlElement[] {
  const out: XmlElement[] = [];
  const visit = (e: XmlElement) => {
    for (const child of e.children) {
      if (child.name === name) out.push(child);
      visit(child);
    }
  };
  visit(root);
  return out;
}
