// Importing finished text into the open novel through "Import tekstu": a
// DOCX made by LibreOffice with the things Word files carry, this program's
// own exports read back, text files in the encodings Windows leaves behind,
// and files that are not what they say, refused without a row changed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { renameSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateRawSync } from "node:zlib";
import { clickText, hostCall, query } from "../page.mjs";
import { createNovel, reopenNovel, setWindowSize } from "../writing_helpers.mjs";
import { answerSaveDialog, chooseInDialog, clickExport, exportDialogText, openExportDialog, seedTree, D, tempFolder } from "../export_helpers.mjs";
import { chooseTextFile, officeDocx, openTextImport, runTextImport, textImportState, zipArchive } from "../import_helpers.mjs";

const FIXTURES = fileURLToPath(new URL("../fixtures/text_import/", import.meta.url));

const NOW = Date.now();
const seedNode = (id, parent, kind, title, key, deleted = null) => ({
  sql: "INSERT INTO node (id, parent_id, kind, title, sort_key, deleted_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
  params: [id, parent, kind, title, key, deleted, NOW, NOW],
});

/** Every row of the tables an import may touch, for comparing before and after. */
async function rowsOf(s) {
  const out = {};
  for (const table of ["node", "scene", "scene_text", "scene_revision", "writing_log", "work_session"]) {
    out[table] = await query(s, `SELECT * FROM "${table}" ORDER BY rowid`);
  }
  return out;
}

/** The imported chapters (created after `since`) in order, each with its scenes' plain texts and documents. */
async function importedChapters(s, since) {
  const chapters = await query(s, "SELECT id, title, sort_key FROM node WHERE parent_id IS NULL AND created_at >= ? ORDER BY sort_key", [since]);
  for (const chapter of chapters) {
    chapter.scenes = await query(
      s,
      "SELECT s.status, t.plain, t.doc, t.words FROM node n JOIN scene s ON s.node_id = n.id JOIN scene_text t ON t.scene_id = n.id WHERE n.parent_id = ? ORDER BY n.sort_key",
      [chapter.id],
    );
  }
  return chapters;
}

/** The preview's numbers: chapters, scenes, words. */
function previewFigures(summary) {
  const m = /^Znaleziono: (\d+) rozdz\., (\d+) scen, ([\d\s\u00a0]+) słów\.$/.exec(summary ?? "");
  assert.ok(m, `the preview line: ${summary}`);
  return [Number(m[1]), Number(m[2]), Number(m[3].replace(/\D/g, ""))];
}

/** The page answers a script and paints a frame, within a few seconds. */
async function windowAnswers(s) {
  const answered = await s.run(`await new Promise((r) => requestAnimationFrame(() => r())); return true;`);
  assert.equal(answered, true);
}

/** Exports the open novel in format to path through "Eksport" and closes the dialog. */
async function exportBook(s, format, path) {
  await openExportDialog(s);
  await chooseInDialog(s, format);
  await clickExport(s);
  await answerSaveDialog(s, path);
  await s.waitFor(`“Zapisano: ${path}”`, async () => (await exportDialogText(s)).includes(`Zapisano: ${path}`), 60000);
  await clickText(s, "button", "Zamknij");
}

/** Imports the file at path through the dialog; answers the chapters it added. */
async function importFile(s, path) {
  await openTextImport(s);
  const since = Date.now();
  const state = await chooseTextFile(s, path);
  assert.equal(state.error, null, `${path}: ${state.error}`);
  await runTextImport(s);
  return importedChapters(s, since);
}

/** Chapters as [title, [scene plain texts]]. */
const shape = (chapters) => chapters.map((c) => [c.title, c.scenes.map((sc) => sc.plain)]);

const marksOf = (doc) => {
  const out = [];
  const walk = (n) => {
    if (n.type === "text" && n.marks) out.push([n.text, n.marks.map((m) => m.type).sort().join("+")]);
    for (const c of n.content ?? []) walk(c);
  };
  walk(doc);
  return out;
};

// A book without acts: emphasis, a hard line break, and characters Markdown would read as its own.
const BOOK = [
  { kind: "chapter", title: "Wyjazd", children: [
    { kind: "scene", title: "Pierwsza", doc: D.doc(D.p(D.t("Mira "), D.t("nie", "italic"), D.t(" wróciła "), D.t("nigdy", "bold"), D.t(".")), D.p(D.t("Zażółć gęślą jaźń."))) },
    { kind: "scene", title: "Druga", doc: D.doc(D.p(D.t("Cena: 5*3 = 15, plik a_b_c i #hasztag [w nawiasie]."))) },
  ] },
  { kind: "chapter", title: "Powrót do Łodzi", children: [
    { kind: "scene", title: "Trzecia", doc: D.doc(D.p(D.t("Wrócili "), D.t("bardzo ", "bold"), D.t("późno", "bold", "italic"), D.t(" w nocy."))) },
  ] },
];
const BOOK_SHAPE = [
  ["Wyjazd", ["Mira nie wróciła nigdy.\n\nZażółć gęślą jaźń.", "Cena: 5*3 = 15, plik a_b_c i #hasztag [w nawiasie]."]],
  ["Powrót do Łodzi", ["Wrócili bardzo późno w nocy."]],
];

export const journeys = {
  async "a LibreOffice DOCX lands after every top-level node, as drafts with their emphasis, changes accepted and the footnote once"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    const out = tempFolder("kalamo-text-import-");
    const [docx] = officeDocx([join(FIXTURES, "manuscript.fodt")], out);

    await createNovel(s, "Saga");
    // An act holding a chapter, then a chapter in the trash as the last top-level node.
    await hostCall(s, "db_exec", {
      statements: [
        seedNode("01JAKT0000000000000000000A", null, "act", "Akt I", "a1"),
        seedNode("01JROZ0000000000000000000B", "01JAKT0000000000000000000A", "chapter", "Stary rozdział", "a0"),
        seedNode("01JSCE0000000000000000000C", "01JROZ0000000000000000000B", "scene", "Stara scena", "a0"),
        { sql: "INSERT INTO scene (node_id, status) VALUES (?, 'gotowa')", params: ["01JSCE0000000000000000000C"] },
        seedNode("01JKOS0000000000000000000D", null, "chapter", "W koszu", "a2", NOW),
      ],
    });
    await reopenNovel(s);
    const before = await rowsOf(s);

    await openTextImport(s);
    const empty = await textImportState(s);
    assert.equal(empty.importEnabled, false);
    const since = Date.now();
    const state = await chooseTextFile(s, docx);
    assert.equal(state.error, null);
    // The chooser offers Word, Markdown under both names, and text, by extension and by type.
    for (const kind of [".docx", ".md", ".markdown", ".txt", "text/markdown", "text/plain"]) assert.ok(state.accept.split(",").includes(kind), kind);
    // GTK's chooser filters by type: the system's type list must know both Markdown names as text/markdown.
    const globs = readFileSync("/usr/share/mime/globs2", "utf8");
    for (const glob of ["text/markdown:*.md", "text/markdown:*.markdown"]) assert.ok(globs.split("\n").some((l) => l.endsWith(glob)), glob);
    const [chapterCount, sceneCount, words] = previewFigures(state.summary);
    assert.deepEqual([chapterCount, sceneCount], [2, 4]);
    assert.deepEqual(state.chapters, ["Rozdział pierwszy: Mgła — 2 scen", "Rozdział 2 — 2 scen"]);
    assert.equal(state.importEnabled, true);
    await t.shot(s, "preview");

    await runTextImport(s);
    const after = await rowsOf(s);
    // Nothing that was there changed; no word log, revision or session for imported words.
    for (const table of Object.keys(before)) {
      const old = after[table].filter((row) => before[table].some((b) => JSON.stringify(b) === JSON.stringify(row)));
      assert.equal(old.length, before[table].length, `old rows of ${table}`);
    }
    for (const table of ["scene_revision", "writing_log", "work_session"]) assert.equal(after[table].length, before[table].length, table);

    const top = await query(s, "SELECT title, sort_key, deleted_at IS NOT NULL AS trashed FROM node WHERE parent_id IS NULL ORDER BY sort_key");
    assert.deepEqual(top.map((r) => r.title), ["", "Akt I", "W koszu", "Rozdział pierwszy: Mgła", "Rozdział 2"]);
    assert.equal(new Set(top.map((r) => r.sort_key)).size, top.length, "top-level keys are all distinct");

    const chapters = await importedChapters(s, since);
    assert.deepEqual(chapters.map((c) => c.scenes.length), [2, 2]);
    const scenes = chapters.flatMap((c) => c.scenes);
    assert.ok(scenes.every((sc) => sc.status === "szkic"));
    assert.equal(scenes.reduce((n, sc) => n + Number(sc.words), 0), words, "the preview's words are the written ones");

    const first = scenes[0];
    assert.match(first.plain, /^Mira nie wróciła nigdy do Żółkwi\./);
    assert.deepEqual(marksOf(JSON.parse(first.doc)).filter(([, m]) => m), [["nie", "italic"], ["nigdy", "bold"]]);
    // The recorded insertion is in, the recorded deletion out.
    assert.match(first.plain, /Zdanie z dopisanym słowem i bez zmian\./);
    assert.doesNotMatch(scenes.map((sc) => sc.plain).join("\n"), /skreślone/);
    // The table's cells stay words of their own.
    assert.doesNotMatch(scenes[1].plain, /ImięWiek|Miratrzydzieści/);
    assert.match(scenes[1].plain, /Imię\s+Wiek/);
    // The bold line opened chapter 2; the same words in plain style stayed text.
    assert.match(scenes[2].plain, /^Rozdział 2 był krótki, jak mówiła babka\./);
    assert.deepEqual(marksOf(JSON.parse(scenes[3].doc)).filter(([, m]) => m), [["opowieści", "italic"]]);
    // The footnote's text comes once, after the body's last words.
    const all = scenes.map((sc) => sc.plain).join("\n\n");
    assert.equal(all.split("Przypis o mgle nad stawem.").length, 2, "the footnote once");
    assert.ok(all.indexOf("Przypis o mgle nad stawem.") > all.indexOf("Koniec opowieści."), "the footnote after the body");

    // The window shows the new chapters.
    await s.waitFor("the imported chapters in the tree", () =>
      s.run(`return [...document.querySelectorAll(".tree-row .tree-title")].some((e) => e.textContent === "Rozdział 2");`),
    );
  },

  async "the program's own DOCX and Markdown come back as they were; Windows encodings and line ends keep their letters"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    const out = tempFolder("kalamo-text-import-");
    await createNovel(s, "Powrot");
    await seedTree(s, BOOK);
    await reopenNovel(s);

    const docx = join(out, "ksiazka.docx");
    const md = join(out, "ksiazka.md");
    await exportBook(s, "Word (DOCX)", docx);
    await exportBook(s, "Markdown", md);

    for (const file of [docx, md]) {
      const chapters = await importFile(s, file);
      assert.deepEqual(shape(chapters), BOOK_SHAPE, file);
      assert.ok(chapters.flatMap((c) => c.scenes).every((sc) => sc.status === "szkic"));
      const marks = chapters.flatMap((c) => c.scenes.flatMap((sc) => marksOf(JSON.parse(sc.doc)))).filter(([, m]) => m);
      assert.deepEqual(marks, [["nie", "italic"], ["nigdy", "bold"], ["bardzo ", "bold"], ["późno", "bold+italic"]], file);
    }

    // Windows text files: BOM and CR LF, Windows-1250, UTF-16 with its BOM, and a lone CR.
    const utf8 = (name, text) => {
      const path = join(out, name);
      writeFileSync(path, text);
      return path;
    };
    const iconv = (name, encoding, text) => {
      const path = join(out, name);
      writeFileSync(path, execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], { input: text }));
      return path;
    };
    const CASES = [
      [utf8("bom.md", "\uFEFF# Żółta łódź\r\n\r\nZażółć *gęślą* jaźń.\r\n\r\n***\r\n\r\nŹdźbło.\r\n"), [["Żółta łódź", ["Zażółć gęślą jaźń.", "Źdźbło."]]]],
      [iconv("cp1250.txt", "WINDOWS-1250", "Rozdział 1. Łąka\r\n\r\nŚwięty Łukasz źle się czuł.\r\n"), [["Rozdział 1. Łąka", ["Święty Łukasz źle się czuł."]]]],
      [iconv("utf16.txt", "UTF-16", "Część pierwsza\r\n\r\nŻaba skacze.\r\n"), [["Część pierwsza", ["Żaba skacze."]]]],
      [utf8("stary-mac.txt", "Rozdział 2\rPies.\rKot.\r"), [["Rozdział 2", ["Pies.\n\nKot."]]]],
      [utf8("trzy-linie.txt", "Ala ma kota.\nKot ma Alę.\nKoniec.\n"), [["trzy-linie", ["Ala ma kota.\n\nKot ma Alę.\n\nKoniec."]]]],
    ];
    for (const [file, expected] of CASES) {
      const chapters = await importFile(s, file);
      assert.deepEqual(shape(chapters), expected, file);
      assert.ok(chapters.every((c) => !c.title.includes("\uFEFF")));
    }

    // Pandoc as a second maker of DOCX files: Markdown headings become Word's heading styles.
    const source = utf8("pandoc.md", "# Świt\n\nPierwsze *zdanie* świtu.\n\n⁂\n\nDrugie **zdanie**.\n\n# Zmierzch\n\nOstatnie.\n");
    const pandocDocx = join(out, "pandoc.docx");
    execFileSync("pandoc", [source, "-o", pandocDocx]);
    const fromPandoc = await importFile(s, pandocDocx);
    assert.deepEqual(shape(fromPandoc), [["Świt", ["Pierwsze zdanie świtu.", "Drugie zdanie."]], ["Zmierzch", ["Ostatnie."]]]);
  },

  async "files that are not what they say are refused in Polish, write nothing and leave the window answering; a 50 MB DOCX of pictures gives its text"(t) {
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    const out = tempFolder("kalamo-text-import-");
    const [good, emptyDocx] = officeDocx([join(FIXTURES, "manuscript.fodt"), join(FIXTURES, "empty.fodt")], out);
    // A Word 97 file under the newer name.
    const profile = tempFolder("kalamo-office-");
    execFileSync("soffice", ["--headless", `-env:UserInstallation=file://${profile}`, "--convert-to", "doc:MS Word 97", "--outdir", out, join(FIXTURES, "manuscript.fodt")], { stdio: "ignore", timeout: 180000 });
    const renamedDoc = join(out, "stary-word.docx");
    renameSync(join(out, "manuscript.doc"), renamedDoc);

    const write = (name, bytes) => {
      const path = join(out, name);
      writeFileSync(path, bytes);
      return path;
    };
    const types = Buffer.from('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>');
    const BAD = [
      ["a text named .docx", write("notatka.docx", "Zwykły tekst, nie dokument Worda.\n"), "To nie jest plik DOCX albo plik jest uszkodzony"],
      ["a zip without a document", write("bez-dokumentu.docx", zipArchive([["[Content_Types].xml", types], ["notatki/lista.txt", Buffer.from("mleko, chleb")]])), "W pliku DOCX nie ma treści dokumentu."],
      ["a renamed Word 97 file", renamedDoc, "To nie jest plik DOCX albo plik jest uszkodzony"],
      ["an empty document", emptyDocx, "Nie znalazłem w pliku tekstu."],
      [
        "a zip bomb",
        write("bomba.docx", zipArchive([["[Content_Types].xml", types], ["word/document.xml", Buffer.alloc(300 * 1024 * 1024, 0x20)]])),
        "Plik DOCX jest podejrzany",
      ],
    ];

    await createNovel(s, "Odmowy");
    await openTextImport(s);
    const before = await rowsOf(s);
    const first = await chooseTextFile(s, good);
    assert.ok(first.summary, "a good file first shows its preview");
    for (const [what, path, message] of BAD) {
      const state = await chooseTextFile(s, path);
      assert.ok(state.error?.startsWith(message), `${what}: ${state.error}`);
      assert.equal(state.summary, null, `${what} clears the preview`);
      assert.deepEqual(state.chapters, []);
      assert.equal(state.importEnabled, false, `${what} keeps Importuj disabled`);
      await windowAnswers(s);
    }
    await t.shot(s, "refused");
    assert.deepEqual(await rowsOf(s), before, "no row changed");

    // Two 25 MB pictures beside the text: the reader skips them and the text comes in.
    const picture = join(out, "szum.png");
    execFileSync("convert", ["-size", "2900x2900", "xc:", "+noise", "Random", "-depth", "8", picture]);
    const pixels = readFileSync(picture);
    const heavy = join(out, "z-obrazkami.docx");
    execFileSync("python3", [
      "-c",
      "import shutil, sys, zipfile\nshutil.copy(sys.argv[1], sys.argv[2])\nwith zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_STORED) as z:\n  z.write(sys.argv[3], 'word/media/szum1.png')\n  z.write(sys.argv[3], 'word/media/szum2.png')",
      good,
      heavy,
      picture,
    ]);
    assert.ok(readFileSync(heavy).length > 2 * pixels.length - 1000 && pixels.length > 24 * 1024 * 1024, "about 50 MB");
    const heavyState = await chooseTextFile(s, heavy, 120000);
    assert.equal(heavyState.error, null);
    assert.deepEqual(heavyState.chapters, first.chapters);
    await windowAnswers(s);
    const since = Date.now();
    await runTextImport(s);
    const chapters = await importedChapters(s, since);
    assert.deepEqual(chapters.map((c) => c.title), ["Rozdział pierwszy: Mgła", "Rozdział 2"]);
  },
};
