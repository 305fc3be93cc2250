// Exporting from the real app and reading the files with real readers: the
// platform's "Zapisz plik" dialog answered through the X server, LibreOffice
// (text and PDF), python-docx, epubcheck and the PDF tools.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { hostCall, q } from "./page.mjs";

// ---- the save dialog ---------------------------------------------------------

/** From now on the page records the options of every save dialog it asks for (window.__saveDialogs). */
export async function recordSaveDialogs(s) {
  await s.run(`if (window.__saveDialogs) return true;
    window.__saveDialogs = [];
    const handler = window.webkit.messageHandlers.kalamoPlatform;
    // Held, so the handler object keeps its replaced method: an unreferenced one may be made anew without it.
    (window.__heldHandlers ??= []).push(handler);
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      try {
        const m = JSON.parse(message);
        if (m.op === "saveDialog") window.__saveDialogs.push(m.options);
      } catch { /* not ours to judge */ }
      return post(message);
    };
    return true;`);
}

/** The options of the save dialogs asked for since recordSaveDialogs. */
export async function saveDialogs(s) {
  const asked = await s.run(`return window.__saveDialogs ?? null;`);
  if (asked === null) throw new Error("the page does not record its save dialogs (reloaded since recordSaveDialogs?)");
  return asked;
}

/**
 * From now on the page's save dialogs answer path at once, without a window
 * (for runs that time or kill the export rather than drive the dialog).
 */
export async function skipSaveDialogs(s, path) {
  await s.run(`window.__savePath = ${q(path)};
    if (window.__skipSaveDialogs) return true;
    window.__skipSaveDialogs = true;
    const handler = window.webkit.messageHandlers.kalamoPlatform;
    // Held, so the handler object keeps its replaced method: an unreferenced one may be made anew without it.
    (window.__heldHandlers ??= []).push(handler);
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      try {
        if (JSON.parse(message).op === "saveDialog") {
          window.__saveAnsweredAt = performance.now();
          return Promise.resolve(JSON.stringify({ ok: window.__savePath }));
        }
      } catch { /* not ours to judge */ }
      return post(message);
    };
    return true;`);
}

function windowNamed(title) {
  try {
    const pattern = "^" + title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "$";
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { stdio: ["ignore", "pipe", "ignore"] }).toString().trim().split(/\s+/)[0] || null;
  } catch {
    return null; // xdotool answers 1 when nothing matches
  }
}

/** Waits for the "Zapisz plik" dialog; its X window id. */
export async function saveDialogWindow(s) {
  return s.waitFor("the “Zapisz plik” dialog", async () => windowNamed("Zapisz plik"));
}

/**
 * Answers the "Zapisz plik" dialog with a path typed over the proposed name
 * (the name field takes a whole path), then waits for the dialog to go.
 * The path must be plain ASCII: xdotool types through the keyboard map.
 */
export async function answerSaveDialog(s, path) {
  const id = await saveDialogWindow(s);
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  execFileSync("xdotool", ["type", "--delay", "5", path]);
  execFileSync("xdotool", ["key", "Return"]);
  await s.waitFor("the dialog to close", async () => windowNamed("Zapisz plik") === null);
}

/** Cancels the "Zapisz plik" dialog with Escape. */
export async function cancelSaveDialog(s) {
  const id = await saveDialogWindow(s);
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  execFileSync("xdotool", ["key", "Escape"]);
  await s.waitFor("the dialog to close", async () => windowNamed("Zapisz plik") === null);
}

// ---- the export dialog ---------------------------------------------------------

/** Opens "Eksport" from the project menu. */
export async function openExportDialog(s) {
  // Once the main window has settled, so its first steps do not close the menu.
  await s.waitFor("the main window to settle", () => s.run(`return document.querySelector(".main-window[data-settled]") !== null;`), 60000);
  await s.run(`document.querySelector(".project-name-button").click(); return true;`);
  await s.waitFor("“Eksportuj…” in the menu", () =>
    s.run(`const el = [...document.querySelectorAll(".project-menu .menu-item")].find((e) => e.textContent.trim() === "Eksportuj…");
           if (!el) return false; el.click(); return true;`),
  );
  await s.waitFor("the export dialog", () => s.run(`return [...document.querySelectorAll("[role=dialog], dialog, .dialog")].some((d) => d.textContent.includes("Zakres") || d.textContent.includes("Format"));`));
}

/** The open dialog that holds the export's texts, as CSS for run(). */
export const EXPORT_DIALOG = `[...document.querySelectorAll("[role=dialog], dialog, .dialog")].find((d) => d.textContent.includes("Format"))`;

/** Clicks the label (radio or check box) whose text starts with text, inside the export dialog. */
export async function chooseInDialog(s, text) {
  await s.waitFor(`“${text}”`, () =>
    s.run(`const d = ${EXPORT_DIALOG}; if (!d) return false;
      const label = [...d.querySelectorAll("label")].find((l) => l.textContent.trim().startsWith(${q(text)}));
      const input = label?.querySelector("input") ?? (label?.htmlFor ? document.getElementById(label.htmlFor) : null);
      if (!input || input.disabled) return false;
      if (input.type === "checkbox" || !input.checked) input.click();
      return true;`),
  );
}

/** Whether the input of the label starting with text is disabled. */
export async function labelDisabled(s, text) {
  return s.run(`const d = ${EXPORT_DIALOG};
    const label = [...d.querySelectorAll("label")].find((l) => l.textContent.trim().startsWith(${q(text)}));
    const input = label?.querySelector("input") ?? (label?.htmlFor ? document.getElementById(label.htmlFor) : null);
    return input ? input.disabled : null;`);
}

/** The export dialog's whole text. */
export async function exportDialogText(s) {
  return s.run(`return (${EXPORT_DIALOG})?.textContent ?? "";`);
}

/** Clicks "Eksportuj…" in the export dialog. */
export async function clickExport(s) {
  await s.waitFor("“Eksportuj…”", () =>
    s.run(`const d = ${EXPORT_DIALOG};
      const b = d && [...d.querySelectorAll("button")].find((e) => e.textContent.trim() === "Eksportuj…" && !e.disabled);
      if (!b) return false; b.click(); return true;`),
  );
}

/** Chooses the format, clicks "Eksportuj…", answers the save dialog with path and waits for "Zapisano: {path}". */
export async function exportTo(s, format, path) {
  await chooseInDialog(s, format);
  await clickExport(s);
  await answerSaveDialog(s, path);
  await s.waitFor(`“Zapisano: ${path}”`, async () => (await exportDialogText(s)).includes(`Zapisano: ${path}`), 60000);
}

// ---- the readers -------------------------------------------------------------

/** A fresh temporary folder, removed by the caller. */
export function tempFolder(prefix = "kalamo-export-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

/**
 * Converts files with LibreOffice in one start (it starts slowly), into out:
 * `txt` gives UTF-8 text with a line per paragraph (its BOM taken off), `pdf` a PDF.
 * Answers the converted files' paths in the given order.
 */
export function officeConvert(files, to, out) {
  const profile = tempFolder("kalamo-office-");
  try {
    const filter = to === "txt" ? "txt:Text (encoded):UTF8" : to;
    execFileSync("soffice", ["--headless", `-env:UserInstallation=file://${profile}`, "--convert-to", filter, "--outdir", out, ...files], {
      stdio: ["ignore", "pipe", "pipe"],
      timeout: 180000,
    });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  return files.map((f) => join(out, basename(f).replace(/\.[^.]+$/, "") + "." + to));
}

/** LibreOffice's text of a converted file: lines without the BOM and the CRs. */
export function officeLines(txtFile) {
  return readFileSync(txtFile, "utf8").replace(/^\uFEFF/, "").replace(/\r/g, "").split("\n");
}

const DOCX_DUMP = String.raw`
import json, sys
from docx import Document
from docx.oxml.ns import qn

def tw(length):
    return None if length is None else round(length / 635)

def on(v):
    return None if v is None else bool(v)

doc = Document(sys.argv[1])
styles = doc.styles.element
defaults = styles.find(qn("w:docDefaults"))
def attr(el, path, name):
    if el is None: return None
    found = el.find(path)
    return None if found is None else found.get(qn(name))
rpr = defaults.find(qn("w:rPrDefault") + "/" + qn("w:rPr")) if defaults is not None else None
ppr = defaults.find(qn("w:pPrDefault") + "/" + qn("w:pPr")) if defaults is not None else None
normal = doc.styles["Normal"]
out = {
  "title": doc.core_properties.title,
  "creator": doc.core_properties.author,
  "defaults": {
    "font": attr(rpr, qn("w:rFonts"), "w:ascii"),
    "size": attr(rpr, qn("w:sz"), "w:val"),
    "line": attr(ppr, qn("w:spacing"), "w:line"),
  },
  "normal": {
    "font": normal.font.name,
    "size": None if normal.font.size is None else normal.font.size.pt,
    "line": normal.paragraph_format.line_spacing,
  },
  "sections": [
    {"width": tw(s.page_width), "height": tw(s.page_height), "margins": [tw(s.top_margin), tw(s.right_margin), tw(s.bottom_margin), tw(s.left_margin)]}
    for s in doc.sections
  ],
  "parts": sorted(p.partname for p in doc.part.package.iter_parts()),
  "paragraphs": [],
}
for p in doc.paragraphs:
    pf = p.paragraph_format
    xml = p._p.xml
    style = p.style
    outline = attr(p._p.pPr, qn("w:outlineLvl"), "w:val") if p._p.pPr is not None else None
    if outline is None and style is not None and style.element.pPr is not None:
        outline = attr(style.element.pPr, qn("w:outlineLvl"), "w:val")
    runs = []
    for r in p.runs:
        text = "".join("\n" if c.tag == qn("w:br") else (c.text or "") for c in r._r if c.tag in (qn("w:t"), qn("w:br")))
        runs.append({"text": text, "bold": on(r.bold), "italic": on(r.italic), "underline": on(r.underline),
                     "strike": on(r.font.strike), "size": None if r.font.size is None else r.font.size.pt})
    out["paragraphs"].append({
      "text": "".join(r["text"] for r in runs),
      "style": style.name if style is not None else None,
      "outline": outline,
      "align": None if p.alignment is None else str(p.alignment).split(" ")[0],
      "before": tw(pf.space_before), "after": tw(pf.space_after),
      "firstLine": tw(pf.first_line_indent), "left": tw(pf.left_indent), "right": tw(pf.right_indent),
      "pageBreak": bool(pf.page_break_before) or 'w:type="page"' in xml,
      "runs": runs,
    })
print(json.dumps(out, ensure_ascii=False))
`;

/** What python-docx reads in a DOCX: properties, default style, sections, parts and every paragraph with its runs (lengths in twips). */
export function docxInfo(file) {
  // Debian's own interpreter: another python3 earlier on PATH may lack the module.
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", DOCX_DUMP, file]).toString());
}

/** The files of a zip (EPUB, DOCX): names in stored order, with their texts and whether each was stored uncompressed. */
export function zipEntries(file) {
  const script = String.raw`
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([{"name": i.filename, "stored": i.compress_type == zipfile.ZIP_STORED, "text": z.read(i).decode("utf-8", "replace")} for i in z.infolist()], ensure_ascii=False))`;
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file], { maxBuffer: 64 << 20 }).toString());
}

function epubcheckJar() {
  const jar = execFileSync("dpkg", ["-L", "epubcheck"]).toString().split("\n").find((l) => /\/epubcheck\.jar$/.test(l));
  if (!jar) throw new Error("epubcheck.jar not found (apt-get install epubcheck)");
  return jar;
}

/** epubcheck's verdict on an EPUB, warnings counted as failures: fatals, errors, warnings and the messages. */
export function epubcheck(file) {
  const dir = tempFolder("kalamo-epubcheck-");
  const report = join(dir, "report.json");
  try {
    try {
      // The jar run directly: the epubcheck command needs binfmt, often missing in containers.
      execFileSync("java", ["-jar", epubcheckJar(), "--failonwarnings", "--json", report, file], { stdio: ["ignore", "pipe", "pipe"] });
    } catch {
      /* a failed check still writes its report */
    }
    const r = JSON.parse(readFileSync(report, "utf8"));
    return {
      fatals: r.checker.nFatal,
      errors: r.checker.nError,
      warnings: r.checker.nWarning,
      messages: (r.messages ?? []).map((m) => `${m.severity} ${m.ID}: ${m.message}`),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A PDF's page size ("595.304 x 841.89 pts") and its pages' raw texts (split on form feeds). */
export function pdfPages(file) {
  const info = execFileSync("pdfinfo", [file]).toString();
  const size = /Page size:\s+(.*?)(?: \(\w+\))?\n/.exec(info)?.[1];
  const count = Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
  const pages = execFileSync("pdftotext", ["-raw", file, "-"]).toString().split("\f").slice(0, count);
  return { size, pages };
}

/** Draws PDF pages (1-based) as PNG files named `{prefix}-{page}.png` in out. */
export function pdfPagePictures(file, pages, out, prefix) {
  mkdirSync(out, { recursive: true });
  return pages.map((page) => {
    const dir = tempFolder("kalamo-pdfpage-");
    try {
      execFileSync("pdftoppm", ["-png", "-r", "60", "-f", String(page), "-l", String(page), file, join(dir, "p")]);
      const [made] = readdirSync(dir);
      const to = join(out, `${prefix}-${page}.png`);
      writeFileSync(to, readFileSync(join(dir, made)));
      return to;
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

// ---- a book seeded into the open novel ------------------------------------------

/** Tiny builders of the stored scene documents. */
export const D = {
  doc: (...content) => ({ type: "doc", content }),
  p: (...content) => (content.length ? { type: "paragraph", content } : { type: "paragraph" }),
  t: (text, ...marks) => (marks.length ? { type: "text", text, marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) } : { type: "text", text }),
  br: { type: "hardBreak" },
  hr: { type: "horizontalRule" },
  quote: (...content) => ({ type: "blockquote", content }),
  ul: (...items) => ({ type: "bulletList", content: items.map((i) => ({ type: "listItem", content: [D.p(D.t(i))] })) }),
  ol: (start, ...items) => ({ type: "orderedList", attrs: { start, type: null }, content: items.map((i) => ({ type: "listItem", content: [D.p(D.t(i))] })) }),
  mention: (id, label) => ({ type: "mention", attrs: { id, label, mentionSuggestionChar: "@" } }),
  comment: (id, kind = "ai") => ({ type: "aiComment", attrs: { id, kind } }),
};

/**
 * Replaces the open novel's tree with the given one (what was there goes to
 * the trash): nodes as { kind, title, children } for acts and chapters and
 * { kind: "scene", title, doc } for scenes (doc: a document, a raw text, or
 * none for a scene never saved). Answers the scenes' ids by title. The novel
 * must be reopened for the program to read it.
 */
export async function seedTree(s, nodes) {
  const now = Date.now();
  const statements = [{ sql: "UPDATE node SET deleted_at = ? WHERE deleted_at IS NULL", params: [now] }];
  const ids = {};
  let n = 0;
  const add = (node, parent, index) => {
    const id = `01JEXPORT${String(++n).padStart(17, "0")}`;
    ids[node.title || id] = id;
    statements.push({
      sql: "INSERT INTO node (id, parent_id, kind, title, sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      params: [id, parent, node.kind, node.title ?? "", `a${String(index).padStart(3, "0")}`, now, now],
    });
    if (node.kind === "scene") {
      statements.push({ sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] });
      if (node.doc !== undefined) {
        const doc = typeof node.doc === "string" ? node.doc : JSON.stringify(node.doc);
        statements.push({ sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, '', 0, 0, ?)", params: [id, doc, now] });
      }
    }
    (node.children ?? []).forEach((c, i) => add(c, id, i));
  };
  nodes.forEach((node, i) => add(node, null, i));
  await hostCall(s, "db_exec", { statements });
  return ids;
}

/** The EPUB's navigation as nested { title, href, children }. */
export function epubNav(file) {
  const script = String.raw`
import json, sys, zipfile, re
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
X = "{http://www.w3.org/1999/xhtml}"
container = ET.fromstring(z.read("META-INF/container.xml"))
opf_path = container.find(".//{urn:oasis:names:tc:opendocument:xmlns:container}rootfile").get("full-path")
opf = ET.fromstring(z.read(opf_path))
O = "{http://www.idpf.org/2007/opf}"
base = opf_path.rsplit("/", 1)[0] + "/" if "/" in opf_path else ""
items = {i.get("id"): i for i in opf.iter(O + "item")}
nav_item = next(i for i in items.values() if "nav" in (i.get("properties") or "").split())
nav = ET.fromstring(z.read(base + nav_item.get("href")))
def walk(ol):
    out = []
    for li in ol.findall(X + "li"):
        a = li.find(X + "a")
        sub = li.find(X + "ol")
        out.append({"title": "".join(a.itertext()).strip() if a is not None else "", "href": a.get("href") if a is not None else None, "children": walk(sub) if sub is not None else []})
    return out
toc = next(n for n in nav.iter(X + "nav") if (n.get("{http://www.idpf.org/2007/ops}type") or "") == "toc")
DC = "{http://purl.org/dc/elements/1.1/}"
meta = opf.find(O + "metadata")
print(json.dumps({
  "opf": opf_path,
  "version": opf.get("version"),
  "title": [e.text for e in meta.iter(DC + "title")],
  "creator": [e.text for e in meta.iter(DC + "creator")],
  "language": [e.text for e in meta.iter(DC + "language")],
  "identifier": [e.text for e in meta.iter(DC + "identifier")],
  "navHeading": "".join(toc.find(X + "h1").itertext()) if toc.find(X + "h1") is not None else ("".join(toc.find(X + "h2").itertext()) if toc.find(X + "h2") is not None else None),
  "spine": [items[r.get("idref")].get("href") for r in opf.find(O + "spine").findall(O + "itemref")],
  "nav": nav_item.get("href"),
  "toc": walk(toc.find(X + "ol")),
}, ensure_ascii=False))`;
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file]).toString());
}

/** From now on the page holds each file write (write_*_file) until releaseWrites: the export stays in its last step. */
export async function holdWrites(s) {
  await s.run(`if (!window.__writeGate) {
      const handler = window.webkit.messageHandlers.kalamo;
    // Held, so the handler object keeps its replaced method: an unreferenced one may be made anew without it.
    (window.__heldHandlers ??= []).push(handler);
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (message) => {
        try {
          if (JSON.parse(message).cmd.startsWith("write_")) return window.__writeGate.promise.then(() => post(message));
        } catch { /* not ours to judge */ }
        return post(message);
      };
    }
    let release;
    window.__writeGate = { promise: new Promise((r) => (release = r)), release: () => release() };
    return true;`);
}

/** Lets the held writes go, and every later one. */
export async function releaseWrites(s) {
  await s.run(`window.__writeGate.release(); return true;`);
}
