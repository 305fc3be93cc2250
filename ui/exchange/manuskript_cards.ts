// Characters (characters/*.txt) and world entries (world.opml) of a
// Manuskript project, read as the cards they become.
import { headerValue, parseHeaderFile } from "./manuskript_header";
import { elementsNamed, readXml, type XmlElement } from "./manuskript_xml";

export interface CardField {
  label: string;
  value: string;
}

export interface PlannedCharacter {
  /** The id references use ({C:<id>}). */
  refId: string;
  name: string;
  fields: CardField[];
  notes: string;
  path: string;
}

export interface PlannedWorldEntry {
  refId: string;
  name: string;
  description: string;
  fields: CardField[];
  /** Names of the entries above it, outermost first. */
  tags: string[];
}

// The fields the program keeps for every character, under the labels its
// Polish translation shows them with.
const CHARACTER_LABELS: Readonly<Record<string, string>> = {
  Importance: "Znaczenie",
  POV: "Punkt widzenia",
  Motivation: "Motywacja",
  Goal: "Cel",
  Conflict: "Konflikt",
  Epiphany: "Przemiana",
  "Phrase Summary": "Streszczenie w jednym zdaniu",
  "Paragraph Summary": "Streszczenie w akapicie",
  "Full Summary": "Pełne streszczenie",
};

const IMPORTANCE: Readonly<Record<string, string>> = { "0": "poboczna", "1": "drugoplanowa", "2": "główna" };

const characterOrder = (a: string, b: string) => {
  const na = /^characters\/(\d+)-/.exec(a);
  const nb = /^characters\/(\d+)-/.exec(b);
  if (na && nb && na[1] !== nb[1]) return Number(na[1]) - Number(nb[1]);
  return a < b ? -1 : a > b ? 1 : 0;
};

export function readCharacters(files: Readonly<Record<string, string>>): PlannedCharacter[] {
  const paths = Object.keys(files)
    .filter((p) => /^characters\/[^/]+\.txt$/i.test(p))
    .sort(characterOrder);
  return paths.map((path) => {
    const header = parseHeaderFile(files[path]!);
    const fields: CardField[] = [];
    let notes = "";
    let colour = false;
    for (const [key, raw] of header.meta) {
      const value = raw.trim();
      if (key === "Name" || key === "ID") continue;
      // The first "Color" is the character's colour in lists; a later one is a field of the author's.
      if (key === "Color" && !colour) {
        colour = true;
        continue;
      }
      if (key === "Notes") {
        notes = raw;
        continue;
      }
      if (value === "") continue;
      if (key === "Importance") fields.push({ label: CHARACTER_LABELS[key]!, value: IMPORTANCE[value] ?? value });
      else if (key === "POV") {
        if (value !== "0" && value.toLowerCase() !== "false") fields.push({ label: CHARACTER_LABELS[key]!, value: "tak" });
      } else fields.push({ label: CHARACTER_LABELS[key] ?? key, value: raw });
    }
    const name = headerValue(header, "Name").trim();
    const refId = headerValue(header, "ID").trim() || (/^characters\/(\d+)-/.exec(path)?.[1] ?? path);
    return { refId, name, fields, notes, path };
  });
}

export function readWorld(opml: string | undefined): PlannedWorldEntry[] {
  if (opml === undefined) return [];
  const body = elementsNamed(readXml(opml), "body")[0];
  if (!body) return [];
  const out: PlannedWorldEntry[] = [];
  const visit = (element: XmlElement, tags: string[]) => {
    for (const child of element.children) {
      if (child.name !== "outline") continue;
      const a = child.attrs;
      const name = (a.name ?? a.text ?? "").trim();
      const fields: CardField[] = [];
      if (a.passion?.trim()) fields.push({ label: "Pasja", value: a.passion });
      if (a.conflict?.trim()) fields.push({ label: "Konflikt", value: a.conflict });
      out.push({ refId: a.ID ?? "", name, description: a.description ?? "", fields, tags });
      visit(child, name ? [...tags, name] : tags);
    }
  };
  visit(body, []);
  return out;
}

export interface PlannedPlot {
  refId: string;
  name: string;
}

export function readPlots(xml: string | undefined): PlannedPlot[] {
  if (xml === undefined) return [];
  return elementsNamed(readXml(xml), "plot").map((p) => ({ refId: p.attrs.ID ?? "", name: (p.attrs.name ?? "").trim() }));
}

/** How many old versions of texts revisions.xml keeps. */
export function countRevisions(xml: string | undefined): number {
  if (xml === undefined) return 0;
  return elementsNamed(readXml(xml), "revision").length;
}
