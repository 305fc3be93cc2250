// Exporting the book from the real app and opening the files with real
// readers: the text and Markdown as written and as a Markdown reader parses
// them, the DOCX in python-docx and LibreOffice (its text and its PDF pages),
// the EPUB in epubcheck; the dialog's proposed name, cancelling and the
// selected scope; a target the system refuses and a stored text that does
// not parse.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { KEY, answerMessageBox, clickText, createNovel, hostCall, keys, query, setWindowSize, q } from "../page.mjs";
import { clickRow, editorReady, reopenNovel, saved, typeKeys } from "../writing_helpers.mjs";
import {
  D,
  cancelSaveDialog,
  chooseInDialog,
  clickExport,
  docxInfo,
  epubNav,
  epubcheck,
  exportDialogText,
  exportTo,
  labelDisabled,
  officeConvert,
  officeLines,
  openExportDialog,
  pdfPagePictures,
  pdfPages,
  recordSaveDialogs,
  saveDialogs,
  seedTree,
  tempFolder,
  zipEntries,
  answerSaveDialog,
  holdWrites,
  releaseWrites,
} from "../export_helpers.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { Parser } = createRequire(join(here, "../../ui/package.json"))("commonmark");

const { doc, p, t: tx, br, hr, quote, ul, ol, mention, comment } = D;

// The card a mention points to is in the trash, renamed since the mention was made.
const CARD = "01JEXPORTCARD0000000000001";

/** Two acts of two chapters, and a chapter outside the acts; every mark, a quote, lists, a break, a rule, a mention and a comment anchor. */
const BOOK = [
  {
    kind: "act",
    title: "Część pierwsza",
    children: [
      {
        kind: "chapter",
        title: "Przyjazd",
        children: [
          {
            kind: "scene",
            title: "Peron",
            doc: doc(
              p(tx("Pociąg "), tx("wjechał", "bold"), tx(" na "), tx("peron", "italic"), tx(", "), tx("powoli", "underline"), tx(" i "), tx("głośno", "strike"), tx(".")),
              p(tx("Szli ", "italic"), tx("przez", "italic", comment("01JEXPORTCOMMENT0000000001")), tx(" las", "italic"), tx(".")),
              p(mention(CARD, "Stara"), tx(" czekała"), br, tx("pod zegarem.")),
            ),
          },
          {
            kind: "scene",
            title: "List",
            doc: doc(
              p(tx("Przeczytała list.")),
              quote(p(tx("Wracaj szybko.")), p(tx("Twoja M."))),
              p(tx("Po cytacie bez wcięcia.")),
              p(tx("Następny z wcięciem.")),
              ul("jabłka", "chleb"),
              ol(3, "trzeci", "czwarty"),
              hr,
              p(tx("Po kresce bez wcięcia.")),
            ),
          },
        ],
      },
      { kind: "chapter", title: "Dworzec", children: [{ kind: "scene", title: "Raz", doc: doc(p(tx("Raz."))) }] },
    ],
  },
  {
    kind: "act",
    title: "Część druga",
    children: [
      { kind: "chapter", title: "Powrót", children: [{ kind: "scene", title: "Nocą", doc: doc(p(tx("Wrócili nocą."))) }] },
      { kind: "chapter", title: "Noc", children: [{ kind: "scene", title: "Cisza", doc: doc(p(tx("Cisza."))) }] },
    ],
  },
  // A character XML forbids sits in the last scene.
  { kind: "chapter", title: "Epilog", children: [{ kind: "scene", title: "Koniec", doc: doc(p(tx("Ko\u000bniec."))) }] },
];

// The book as plain text, scene titles off.
const BOOK_TXT = [
  "CZĘŚĆ PIERWSZA",
  "Przyjazd",
  "Pociąg wjechał na peron, powoli i głośno.",
  "Szli przez las.",
  "Mira Łęcka czekała\npod zegarem.",
  "* * *",
  "Przeczytała list.",
  "    Wracaj szybko.",
  "    Twoja M.",
  "Po cytacie bez wcięcia.",
  "Następny z wcięciem.",
  "- jabłka",
  "- chleb",
  "3. trzeci",
  "4. czwarty",
  "* * *",
  "Po kresce bez wcięcia.",
  "Dworzec",
  "Raz.",
  "CZĘŚĆ DRUGA",
  "Powrót",
  "Wrócili nocą.",
  "Noc",
  "Cisza.",
  "Epilog",
  "Ko\u000bniec.",
].join("\n\n") + "\n";

/** A novel holding the given tree (and the trashed card), read again by the program, with the given scene selected. */
async function novelWith(s, title, tree, selected) {
  await setWindowSize(s, 1400, 900);
  await createNovel(s, title);
  const now = Date.now();
  const ids = await seedTree(s, tree);
  await hostCall(s, "db_exec", {
    statements: [
      {
        sql: "INSERT INTO entity (id, kind, name, fields, template_id, tags, sort_key, deleted_at, created_at, updated_at) VALUES (?, 'postac', '  Mira Łęcka ', '{}', 't-postac', '[]', 'a0', ?, ?, ?)",
        params: [CARD, now, now, now],
      },
    ],
  });
  await reopenNovel(s);
  await s.waitFor("the seeded tree", () => s.run(`return [...document.querySelectorAll(".tree-row .tree-title")].some((e) => e.textContent === ${q(tree[0].title)});`));
  await clickRow(s, selected);
  return ids;
}

const read = (file) => readFileSync(file, "utf8");

export const journeys = {
  async "text and Markdown: the book's blocks in order, separators or scene titles, and what a Markdown reader makes of them"(t) {
    const s = await t.app();
    const out = tempFolder();
    try {
      await novelWith(s, "Wyjazd", [
        { kind: "act", title: "Początek", children: [{ kind: "chapter", title: "Wyjazd", children: [
          { kind: "scene", title: "Pierwsza", doc: doc(p(tx("Raz."))) },
          { kind: "scene", title: "Druga", doc: doc(p(tx("Dwa."))) },
        ] }] },
        { kind: "chapter", title: "Trudne miejsca", children: [{ kind: "scene", title: "Las", doc: doc(
          p(tx("Szli ", "italic"), tx("przez", "italic", comment("01JEXPORTCOMMENT0000000002")), tx(" las", "italic"), tx(".")),
          p(tx("- Nie wiem")),
          ol(3, "trzeci", "czwarty"),
        ) }] },
      ], "Pierwsza");
      await openExportDialog(s);
      await exportTo(s, "Zwykły tekst (TXT)", join(out, "a.txt"));
      assert.ok(read(join(out, "a.txt")).startsWith("POCZĄTEK\n\nWyjazd\n\nRaz.\n\n* * *\n\nDwa.\n\nTrudne miejsca\n\n"));
      await exportTo(s, "Markdown", join(out, "a.md"));
      const md = read(join(out, "a.md"));
      assert.ok(md.startsWith("# Początek\n\n## Wyjazd\n\nRaz.\n\n\\* \\* \\*\n\nDwa.\n\n## Trudne miejsca\n\n"), md);
      assert.ok(md.endsWith("\n") && !md.endsWith("\n\n"));

      // What a reader makes of the tricky scene: one emphasis over the sentence, the dash kept as text, a list from 3.
      const tree = new Parser().parse(md);
      const seen = { em: [], paragraphs: [], lists: [] };
      const walker = tree.walker();
      for (let e; (e = walker.next()); ) {
        if (!e.entering) continue;
        const n = e.node;
        const textOf = (node) => {
          let s = "";
          const w = node.walker();
          for (let x; (x = w.next()); ) if (x.entering && x.node.type === "text") s += x.node.literal;
          return s;
        };
        if (n.type === "emph") seen.em.push(textOf(n));
        if (n.type === "paragraph" && n.parent.type === "document") seen.paragraphs.push(textOf(n));
        if (n.type === "list") seen.lists.push({ type: n.listType, start: n.listStart });
      }
      assert.deepEqual(seen.em, ["Szli przez las"]);
      assert.ok(seen.paragraphs.includes("- Nie wiem"), JSON.stringify(seen.paragraphs));
      assert.deepEqual(seen.lists, [{ type: "ordered", start: 3 }]);

      // Scene titles on: each scene under "### " and no separator.
      await chooseInDialog(s, "Wstaw tytuły scen");
      await exportTo(s, "Markdown", join(out, "b.md"));
      const titled = read(join(out, "b.md"));
      assert.ok(titled.startsWith("# Początek\n\n## Wyjazd\n\n### Pierwsza\n\nRaz.\n\n### Druga\n\nDwa.\n\n"), titled);
      assert.ok(!titled.includes("\\* \\* \\*"));
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },

  async "DOCX in python-docx and LibreOffice, text export alongside, PDF pages and EPUB in epubcheck"(t) {
    const s = await t.app();
    const out = tempFolder();
    try {
      // The selected scene has no comment anchor, which its opening would clear.
      await novelWith(s, "Dwie części", BOOK, "Raz");
      await openExportDialog(s);
      await chooseInDialog(s, "Word (DOCX)");
      await t.shot(s, "dialog-docx");
      // The write held back: past half a second the dialog shows its last step.
      await holdWrites(s);
      await clickExport(s);
      await answerSaveDialog(s, join(out, "book.docx"));
      await s.waitFor("“Zapisuję plik…”", async () => {
        if (await s.run(`return document.querySelector(".export-progress")?.textContent === "Zapisuję plik…";`)) return true;
        throw new Error(`the dialog shows: ${await exportDialogText(s)}`);
      });
      assert.equal(await s.run(`return [...document.querySelectorAll(".export-dialog button")].find((b) => b.textContent === "Eksportuję…")?.disabled ?? null;`), true);
      await t.shot(s, "dialog-progress");
      await releaseWrites(s);
      await s.waitFor("“Zapisano”", async () => (await exportDialogText(s)).includes(`Zapisano: ${join(out, "book.docx")}`));
      await t.shot(s, "dialog-success");
      await exportTo(s, "Zwykły tekst (TXT)", join(out, "book.txt"));
      assert.equal(read(join(out, "book.txt")), BOOK_TXT);

      // python-docx: properties, default style, one A4 section, no comments.
      const info = docxInfo(join(out, "book.docx"));
      assert.equal(info.title, "Dwie części");
      assert.equal(info.creator, "Kalamo");
      assert.deepEqual(info.defaults, { font: "Times New Roman", size: "24", line: "360" });
      assert.deepEqual(info.sections, [{ width: 11906, height: 16838, margins: [1440, 1440, 1440, 1440] }]);
      assert.deepEqual(info.parts.filter((x) => /comment/i.test(x)), []);

      const para = (text) => {
        const found = info.paragraphs.filter((x) => x.text === text);
        assert.equal(found.length, 1, `one paragraph “${text}”: ${JSON.stringify(info.paragraphs.map((x) => x.text))}`);
        return found[0];
      };
      const texts = info.paragraphs.map((x) => x.text);
      assert.equal(texts[0], "CZĘŚĆ PIERWSZA");
      // Headings: word-processor styles with the direct formatting on top; a page break before an act and the chapter outside the acts only.
      for (const [text, style, outline, size, pageBreak] of [
        ["CZĘŚĆ PIERWSZA", "Heading 1", "0", 16, false],
        ["Przyjazd", "Heading 2", "1", 14, false],
        ["Dworzec", "Heading 2", "1", null, false],
        ["CZĘŚĆ DRUGA", "Heading 1", "0", 16, true],
        ["Powrót", "Heading 2", "1", 14, false],
        ["Noc", "Heading 2", "1", null, false],
        ["Epilog", "Heading 2", "1", 16, true],
      ]) {
        const h = para(text);
        assert.deepEqual([h.style, h.outline, h.align, h.pageBreak], [style, outline, "CENTER", pageBreak], text);
        assert.equal(h.runs.length, 1, text);
        assert.notEqual(h.runs[0].bold, true, `${text} is not bold`);
        if (size) assert.equal(h.runs[0].size, size, text);
      }
      assert.deepEqual([para("CZĘŚĆ PIERWSZA").before, para("CZĘŚĆ PIERWSZA").after], [1200, 600]);
      assert.equal(para("Przyjazd").after, 600);
      assert.equal(para("Epilog").before, 1200);

      // Separators, indents and quotes.
      const seps = info.paragraphs.filter((x) => x.text === "* * *");
      assert.equal(seps.length, 2);
      for (const sep of seps) assert.deepEqual([sep.align, sep.before, sep.after], ["CENTER", 240, 240]);
      const indent = (text) => para(text).firstLine || 0;
      for (const [text, want] of [
        ["Pociąg wjechał na peron, powoli i głośno.", 0],
        ["Szli przez las.", 567],
        ["Przeczytała list.", 0],
        ["Po cytacie bez wcięcia.", 0],
        ["Następny z wcięciem.", 567],
        ["• jabłka", 0],
        ["3. trzeci", 0],
        ["4. czwarty", 0],
        ["Po kresce bez wcięcia.", 0],
        ["Koniec.", 0],
      ])
        assert.equal(indent(text), want, `first-line indent of “${text}”`);
      for (const text of ["Wracaj szybko.", "Twoja M."]) assert.deepEqual([para(text).left, para(text).right, para(text).firstLine || 0], [720, 720, 0], text);

      // Runs carry the marks; the comment anchor leaves nothing; the mention shows the card's current name; the break is a line break.
      const marked = (text) =>
        para(text)
          .runs.filter((r) => r.bold || r.italic || r.underline || r.strike)
          .map((r) => [r.text, ...["bold", "italic", "underline", "strike"].filter((m) => r[m])]);
      assert.deepEqual(marked("Pociąg wjechał na peron, powoli i głośno."), [["wjechał", "bold"], ["peron", "italic"], ["powoli", "underline"], ["głośno", "strike"]]);
      assert.deepEqual(
        marked("Szli przez las.").map((r) => r[0]).join(""),
        "Szli przez las",
      );
      assert.ok(marked("Szli przez las.").every((r) => r.length === 2 && r[1] === "italic"));
      para("Mira Łęcka czekała\npod zegarem.");

      // LibreOffice reads the same lines, in order, as the text export has.
      const [txt] = officeConvert([join(out, "book.docx")], "txt", out);
      const lines = (list) => list.map((l) => l.trim()).filter(Boolean);
      assert.deepEqual(
        lines(officeLines(txt)),
        // The DOCX drops the character XML forbids; the text keeps it.
        lines(BOOK_TXT.replace(/\u000b/g, "").split("\n")).map((l) => l.replace(/^- /, "• ")),
      );

      // The PDF: A4, a page starting at each act and at the chapter outside the acts, none before the first.
      const [pdf] = officeConvert([join(out, "book.docx")], "pdf", out);
      const { size, pages } = pdfPages(pdf);
      assert.equal(size, "595.304 x 841.89 pts");
      const firsts = pages.map((pg) => pg.split("\n").find((l) => l.trim()) ?? "");
      assert.deepEqual(firsts, ["CZĘŚĆ PIERWSZA", "CZĘŚĆ DRUGA", "Epilog"], JSON.stringify(pages));
      pdfPagePictures(pdf, [1, 2], t.outDir, "export-pdf-page");

      // EPUB of the same book, with an author.
      await chooseInDialog(s, "EPUB");
      await s.waitFor("the author field", () => s.run(`const i = document.querySelector(".export-author input"); if (!i) return false; i.focus(); i.select(); return true;`));
      await typeKeys(s, "Autor Próbny");
      await t.shot(s, "dialog-epub");
      await exportTo(s, "EPUB", join(out, "book.epub"));
      const check = epubcheck(join(out, "book.epub"));
      assert.deepEqual([check.fatals, check.errors, check.warnings], [0, 0, 0], check.messages.join("\n"));
      const nav = epubNav(join(out, "book.epub"));
      assert.equal(nav.version, "3.0");
      assert.deepEqual([nav.title, nav.creator, nav.language], [["Dwie części"], ["Autor Próbny"], ["pl"]]);
      assert.match(nav.identifier[0], /^urn:uuid:[0-9a-f-]{36}$/);
      assert.equal(nav.navHeading, "Spis treści");
      assert.equal(nav.spine[0], nav.nav);
      const shape = (list) => list.map((e) => (e.children.length ? { [e.title]: shape(e.children) } : e.title));
      assert.deepEqual(shape(nav.toc), [{ "Część pierwsza": ["Przyjazd", "Dworzec"] }, { "Część druga": ["Powrót", "Noc"] }, "Epilog"]);
      const entries = zipEntries(join(out, "book.epub"));
      assert.deepEqual([entries[0].name, entries[0].stored, entries[0].text], ["mimetype", true, "application/epub+zip"]);
      const chapters = nav.spine.slice(1).map((href) => entries.find((e) => e.name.endsWith(href)).text);
      assert.equal(chapters.length, 5);
      for (const x of chapters) assert.match(x, /xml:lang="pl"/);
      assert.match(chapters[0], /<strong>wjechał<\/strong>/);
      assert.match(chapters[0], /<em>peron<\/em>/);
      assert.equal((chapters[0].match(/\* \* \*/g) ?? []).length, 2);
      assert.match(chapters[0], /Mira Łęcka/);
      assert.doesNotMatch(chapters[4], /\u000b/);
      // The stored id: the same book to a reader after a re-export.
      const [{ value: epubId }] = await query(s, "SELECT value FROM meta WHERE key = 'epub_id'");
      assert.equal(nav.identifier[0], `urn:uuid:${epubId}`);
      const [{ value: author }] = await query(s, "SELECT value FROM meta WHERE key = 'author'");
      assert.equal(author, "Autor Próbny");
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },

  async "the dialog proposes a name, a cancelled save writes nothing, one selected scene goes alone, and the last typed words are in the file"(t) {
    const s = await t.app();
    const out = tempFolder();
    try {
      await setWindowSize(s, 1400, 900);
      await createNovel(s, "Noc: część 1/2");
      await openExportDialog(s);
      await recordSaveDialogs(s);
      await clickExport(s);
      await cancelSaveDialog(s);
      const [asked] = await saveDialogs(s);
      assert.equal(asked.defaultPath.split("/").pop(), "Noc_ część 1_2.docx");
      assert.deepEqual(asked.filters, [{ name: "Word (DOCX)", extensions: ["docx"] }]);
      assert.ok(!(await exportDialogText(s)).includes("Zapisano"));
      assert.deepEqual(readdirSync(out), []);
      await clickText(s, "button", "Zamknij");

      // One scene selected: exported alone, without headings; words typed just before are in the file.
      await editorReady(s);
      await typeKeys(s, "Pierwsze zdanie.");
      await saved(s);
      await typeKeys(s, " Ostatnie słowa");
      await openExportDialog(s);
      assert.match(await exportDialogText(s), /Tylko zaznaczone: Scena bez tytułu/);
      await chooseInDialog(s, "Tylko zaznaczone");
      await chooseInDialog(s, "Zwykły tekst (TXT)");
      await clickExport(s);
      await s.waitFor("the second save dialog", async () => (await saveDialogs(s)).length === 2);
      assert.equal((await saveDialogs(s)).at(-1).defaultPath.split("/").pop(), "Noc_ część 1_2 - Scena bez tytułu.txt");
      await answerSaveDialog(s, join(out, "scene.txt"));
      await s.waitFor("“Zapisano”", async () => (await exportDialogText(s)).includes(`Zapisano: ${join(out, "scene.txt")}`));
      assert.equal(read(join(out, "scene.txt")), "Pierwsze zdanie. Ostatnie słowa\n");
      await clickText(s, "button", "Zamknij");

      // With nothing selected (the selected chapter went to the trash) the choice is there but disabled.
      await clickRow(s, "Rozdział 1");
      await s.run(`document.querySelector(".tree-row.selected").focus(); return true;`);
      await keys(s, KEY.del);
      await answerMessageBox(s, "Przenieść do kosza?");
      await s.waitFor("nothing selected", () => s.run(`return document.querySelector(".tree-row.selected") === null;`));
      await openExportDialog(s);
      assert.equal(await labelDisabled(s, "Tylko zaznaczone"), true);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },

  async "a target the system refuses gives the Polish message and no success; a text that does not parse stops the export"(t) {
    const s = await t.app();
    const out = tempFolder();
    try {
      await novelWith(s, "Porażki", [
        { kind: "chapter", title: "Jedyny", children: [
          { kind: "scene", title: "Dobra", doc: doc(p(tx("Tekst."))) },
          { kind: "scene", title: "Zepsuta", doc: '{"type":"doc","content":[' },
        ] },
      ], "Dobra");
      await openExportDialog(s);
      await chooseInDialog(s, "Zwykły tekst (TXT)");
      await clickExport(s);
      await answerSaveDialog(s, join(out, "none.txt"));
      await s.waitFor("the error naming the scene", () => s.run(`return document.body.textContent.includes("Zepsuta");`));
      assert.ok(!(await exportDialogText(s)).includes("Zapisano"));
      assert.deepEqual(readdirSync(out), []);

      await hostCall(s, "db_exec", { statements: [{ sql: "UPDATE scene_text SET doc = ? WHERE doc LIKE '{\"type\":\"doc\",\"content\":['", params: [JSON.stringify(doc(p(tx("Naprawiona."))))] }] });
      await clickExport(s);
      await answerSaveDialog(s, "/proc/kalamo-export.txt");
      const message = await s.waitFor("the failure", () =>
        s.run(`return [...document.querySelectorAll("body *")].map((e) => e.childElementCount === 0 ? e.textContent : "").find((x) => x.startsWith("Nie udało się zapisać pliku")) ?? null;`),
      );
      assert.match(message, /^Nie udało się zapisać pliku „kalamo-export\.txt”: .+\. Plik docelowy nie został zmieniony\.$/);
      assert.ok(!(await exportDialogText(s)).includes("Zapisano"));
      await t.shot(s, "dialog-failure");
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },
};

