// The author's style library in the real app: mirrored to its file in the
// data folder (a new description there while it runs, another file taken at
// the next start, the local library written when the file is gone, an edit
// killed inside the save delay kept), exported and imported without
// duplicates, bad files refused with their messages, and the style analysis
// of a LibreOffice-made DOCX and a Markdown file through the local stand-in.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  answerBox,
  answerCostBox,
  boxes,
  openAiSettings,
  recordPage,
  rightTab,
  storedAiSettings,
  textAnswer,
  withAiNovel,
} from "../ai_helpers.mjs";
import { answerSaveDialog, recordSaveDialogs, saveDialogs } from "../export_helpers.mjs";
import { officeDocx } from "../import_helpers.mjs";
import { clickText, createNovel, has, q, setWindowSize } from "../page.mjs";
import { editorReady, saved, typeKeys } from "../writing_helpers.mjs";

// ---- helpers ---------------------------------------------------------------

const FILE_NAME = "biblioteka-stylu.json";
const libraryFile = (t) => join(t.folders.data, FILE_NAME);

/** The file text the program writes for a library. */
function libraryText(library) {
  return JSON.stringify({ format: "kalamo-style", ...library }, null, 2);
}

function readLibrary(t) {
  try {
    return JSON.parse(readFileSync(libraryFile(t), "utf8"));
  } catch {
    return null; // not there yet, or being replaced
  }
}

const OTHER_LIBRARY = {
  styleProfiles: [{ id: "z1", name: "Z pliku", text: "Długie, meandrujące frazy." }],
  styleExamples: [{ id: "e1", kind: "nie", text: "Banały o pogodzie.", at: 1 }],
  activeStyle: "z1",
};

/** The running app of this journey's data folder, found by its environment. */
function appPidOf(t) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== "kalamo") continue;
      const env = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (env.includes(`KALAMO_DATA_DIR=${t.folders.data}`)) return Number(entry);
    } catch {
      /* gone meanwhile, or not ours to read */
    }
  }
  throw new Error("the app's process was not found");
}

const SECTION = ".ai-settings-dialog .style-section";

async function openSection(s) {
  await openAiSettings(s);
  await s.waitFor("the style library section", () => has(s, SECTION));
}

async function closeSettings(s) {
  await clickText(s, ".dialog-foot button", "Gotowe");
  await s.waitFor("the settings to close", async () => !(await has(s, ".ai-settings-dialog")));
}

/** The active description as the section shows it: the chosen option's text and the description's text. */
async function shownActive(s) {
  return s.run(`const select = document.querySelector("#style-active");
    const area = document.querySelector('${SECTION} textarea[aria-label="Opis stylu"]');
    return { name: select.selectedOptions[0]?.textContent ?? null, text: area?.value ?? null };`);
}

/** Gives the chooser the section's button opened these files (several, one per line, as WebDriver takes them). */
async function chooseFiles(s, button, paths) {
  await clickText(s, `${SECTION} button`, button);
  const input = await s.waitFor("the file chooser's input", async () =>
    (await has(s, "input.file-chooser-input")) ? s.find("input.file-chooser-input") : null,
  );
  const chooser = await s.run(`const i = document.querySelector("input.file-chooser-input"); return { accept: i.accept, multiple: i.multiple };`);
  await s.cmd("POST", `/element/${input}/value`, { text: paths.join("\n") });
  await s.waitFor("the chooser to be done", async () => !(await has(s, "input.file-chooser-input")));
  return chooser;
}

const status = (s) => s.run(`return document.querySelector("${SECTION} .style-status")?.textContent ?? null;`);

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "the library follows its file: a new description there while it runs, another file taken at the next start, the local one written when it is gone"(t) {
    let s = await t.app();
    // The first start finds no file and writes the (empty) local library.
    await s.waitFor("the library file", () => readLibrary(t) !== null);
    assert.equal(readFileSync(libraryFile(t), "utf8"), libraryText({ styleProfiles: [], styleExamples: [], activeStyle: null }));

    await createNovel(s, "Styl");
    await openSection(s);
    await clickText(s, `${SECTION} button`, "+ Nowy");
    const profile = await s.waitFor("the new description in the file", () => readLibrary(t)?.styleProfiles.find((p) => p.name === "Nowy opis stylu") ?? null);
    // The mirror waits half a second after a change (its unit test holds the
    // delay); here the description only has to reach the file while the app runs.
    assert.equal(readLibrary(t).activeStyle, profile.id);
    assert.deepEqual(await shownActive(s), { name: "Nowy opis stylu", text: "" });

    await s.type(`${SECTION} textarea[aria-label="Opis stylu"]`, "Krótkie zdania.");
    await s.waitFor("the text in the file", () => readLibrary(t)?.styleProfiles[0]?.text === "Krótkie zdania.");
    await closeSettings(s);
    await t.stopApp(s);

    // Another valid file meanwhile: the next start takes its library, and nothing else.
    writeFileSync(libraryFile(t), libraryText(OTHER_LIBRARY));
    s = await t.app();
    await s.waitFor("the file's library in the settings", async () => (await storedAiSettings(s)).activeStyle === "z1");
    const stored = await storedAiSettings(s);
    assert.deepEqual(stored.styleProfiles, OTHER_LIBRARY.styleProfiles);
    assert.deepEqual(stored.styleExamples, OTHER_LIBRARY.styleExamples);
    assert.equal(readFileSync(libraryFile(t), "utf8"), libraryText(OTHER_LIBRARY));
    await t.stopApp(s);

    // No file: the local library is written to it.
    rmSync(libraryFile(t));
    s = await t.app();
    await s.waitFor("the library file again", () => readLibrary(t) !== null);
    assert.equal(readFileSync(libraryFile(t), "utf8"), libraryText(OTHER_LIBRARY));
  },

  async "an edit killed inside the save delay is kept: the next start writes it over the file's older library"(t) {
    let s = await t.app();
    await createNovel(s, "Styl");
    await openSection(s);
    await clickText(s, `${SECTION} button`, "+ Nowy");
    await s.waitFor("the new description in the file", () => readLibrary(t)?.styleProfiles.length === 1);
    const before = readFileSync(libraryFile(t), "utf8");

    // One input event, as a paste would give, and the kill at once: well inside the delay.
    const pid = appPidOf(t);
    const storedLocally = await s.run(`const area = document.querySelector('${SECTION} textarea[aria-label="Opis stylu"]');
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "Zdanie po zdaniu.");
      area.dispatchEvent(new Event("input", { bubbles: true }));
      return localStorage.getItem("kalamo.ai").includes("Zdanie po zdaniu.");`);
    process.kill(pid, "SIGKILL");
    assert.equal(storedLocally, true);
    await t.stopApp(s);
    assert.equal(readFileSync(libraryFile(t), "utf8"), before, "the file got the edit before the kill; nothing was tested");

    s = await t.app();
    await s.waitFor("the edit in the file", () => readLibrary(t)?.styleProfiles[0]?.text === "Zdanie po zdaniu.");
    assert.equal((await storedAiSettings(s)).styleProfiles[0].text, "Zdanie po zdaniu.");
  },

  async "an exported library imported twice adds nothing the second time; a bad kind and a wrong format are refused"(t) {
    const s = await t.app();
    await createNovel(s, "Styl");
    await recordPage(s);
    await recordSaveDialogs(s);
    await openSection(s);
    await clickText(s, `${SECTION} button`, "+ Nowy");
    await s.type(`${SECTION} textarea[aria-label="Opis stylu"]`, "Ironiczny narrator.");
    await s.waitFor("the text in the file", () => readLibrary(t)?.styleProfiles[0]?.text === "Ironiczny narrator.");

    const exported = join(t.folders.root, "eksport-stylu.json");
    await clickText(s, `${SECTION} button`, "Eksportuj bibliotekę…");
    await answerSaveDialog(s, exported);
    await s.waitFor("the exported file", () => existsSync(exported));
    assert.equal(readFileSync(exported, "utf8"), readFileSync(libraryFile(t), "utf8"));
    assert.deepEqual(await saveDialogs(s), [{ defaultPath: FILE_NAME, filters: [{ name: "Biblioteka stylu", extensions: ["json"] }] }]);

    // Gone from the library, the description comes back once from the export.
    await clickText(s, `${SECTION} button`, "Usuń");
    await answerBox(s, "Usunąć?", true);
    await s.waitFor("no description", async () => (await storedAiSettings(s)).styleProfiles.length === 0);
    for (const round of [1, 2]) {
      const chooser = await chooseFiles(s, "Importuj bibliotekę…", [exported]);
      assert.ok(chooser.accept.includes(".json"));
      await s.waitFor(`import ${round}`, async () => (await storedAiSettings(s)).styleProfiles.length === 1);
    }
    const library = await storedAiSettings(s);
    assert.deepEqual(
      library.styleProfiles.map((p) => [p.name, p.text]),
      [["Nowy opis stylu", "Ironiczny narrator."]],
    );
    assert.equal(library.activeStyle, library.styleProfiles[0].id);
    assert.deepEqual(await boxes(s).then((b) => b.filter((x) => x.title === "Biblioteka stylu")), []);

    const bad = [
      ["zly-rodzaj.json", { format: "kalamo-style", styleProfiles: [], styleExamples: [{ id: "x", kind: "moze", text: "t", at: 1 }], activeStyle: null }, "Nieprawidłowe dane biblioteki."],
      ["zly-format.json", { format: "kalamo-project", styleProfiles: [], styleExamples: [] }, "To nie jest biblioteka stylu Kalamo."],
    ];
    for (const [name, content, message] of bad) {
      const path = join(t.folders.root, name);
      writeFileSync(path, JSON.stringify(content));
      await chooseFiles(s, "Importuj bibliotekę…", [path]);
      await answerBox(s, "Biblioteka stylu", true);
      const shown = (await boxes(s)).filter((x) => x.title === "Biblioteka stylu").map((x) => x.message);
      assert.equal(shown.at(-1), message);
    }
    assert.deepEqual((await storedAiSettings(s)).styleProfiles, library.styleProfiles);
    await s.waitFor("the file as the settings", async () => JSON.stringify(readLibrary(t)?.styleProfiles) === JSON.stringify(library.styleProfiles));
  },

  async "a passage marked in the panel joins the library and the next redaction's prompt; the style analysis of a DOCX and a Markdown file names the description after them; a declined cost says so"(t) {
    await withAiNovel(t, "Styl", async (s, standin) => {
      await editorReady(s);
      await typeKeys(s, "Deszcz bębnił o parapet. Mira nie odpowiedziała.");
      await saved(s);
      await recordPage(s);

      await rightTab(s, "✦ AI");
      await s.run(`const root = document.querySelector(".manuscript .ProseMirror");
        root.focus();
        const text = [...root.querySelectorAll("p")][0].firstChild;
        const range = document.createRange();
        range.setStart(text, 0);
        range.setEnd(text, "Deszcz bębnił o parapet.".length);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return true;`);
      await clickText(s, ".ai-style-row button", "👍 Tak chcę pisać");
      await s.waitFor("the result line", async () => (await s.run(`return document.querySelector(".ai-result")?.textContent;`)) === "Dodano wzorzec „tak chcę pisać”.");
      assert.deepEqual(
        (await storedAiSettings(s)).styleExamples.map((e) => [e.kind, e.text]),
        [["tak", "Deszcz bębnił o parapet."]],
      );
      await s.waitFor("the example in the file", () => readLibrary(t)?.styleExamples.length === 1);

      // The next redaction follows the marked passage.
      await clickText(s, ".ai-role", "Redaktor");
      await s.waitFor("“Przeredaguj zaznaczenie…” enabled", () =>
        s.run(`return [...document.querySelectorAll(".ai-actions button")].some((b) => b.textContent === "Przeredaguj zaznaczenie…" && !b.disabled);`),
      );
      await clickText(s, ".ai-actions button", "Przeredaguj zaznaczenie…");
      await s.waitFor("the redaction dialog", () => has(s, ".redaction-dialog"));
      standin.script(textAnswer("Deszcz bębnił o szybę."));
      const before = standin.posts.length;
      await clickText(s, ".redaction-controls button", "Zaproponuj");
      await answerCostBox(s, true);
      await s.waitFor("the redaction's request", () => standin.posts.length > before);
      const block = "Fragmenty, które autor oznaczył „tak chcę pisać”:\n— Deszcz bębnił o parapet.";
      const system = standin.posts[before].body.system;
      assert.ok((typeof system === "string" ? system : JSON.stringify(system)).includes(typeof system === "string" ? block : JSON.stringify(block).slice(1, -1)), "the style block is in the redaction's prompt");
      await s.waitFor("the proposal", () => s.run(`return document.querySelector(".redaction-proposal")?.value === "Deszcz bębnił o szybę.";`));
      await clickText(s, ".redaction-dialog button", "Odrzuć i zamknij");
      await s.waitFor("the redaction dialog closed", async () => !(await has(s, ".redaction-dialog")));

      const html = join(t.folders.root, "a.html");
      writeFileSync(
        html,
        `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${"<p>Szła przez miasto bez parasola, licząc kałuże i zaułki, których nikt nie pamiętał.</p>".repeat(3)}</body></html>`,
      );
      const [docx] = officeDocx([html], t.folders.root);
      const md = join(t.folders.root, "b.md");
      writeFileSync(md, "# Rozdział\n\nKrótko. **Bardzo** krótko. Potem długo, *bardzo* długo, aż do końca strony i dalej, w nieskończoność.\n");

      await openSection(s);
      await s.run(`document.querySelector("${SECTION} details.style-analysis").open = true; return true;`);
      standin.script(textAnswer("\n- Krótkie zdania przeplatane długimi.\n- Ironiczny narrator.\n"));
      const posts = standin.posts.length;
      const chooser = await chooseFiles(s, "Wybierz pliki (DOCX, TXT, MD)…", [docx, md]);
      assert.equal(chooser.multiple, true);
      for (const ext of [".docx", ".txt", ".md"]) assert.ok(chooser.accept.includes(ext), `the chooser offers ${ext}`);
      await answerCostBox(s, true);
      await s.waitFor("the description", async () => (await status(s)) === "Opis stylu gotowy i ustawiony jako aktywny — przejrzyj go i popraw po swojemu.");
      assert.deepEqual(await shownActive(s), { name: "a, b", text: "- Krótkie zdania przeplatane długimi.\n- Ironiczny narrator." });
      const body = standin.posts[posts].body;
      const sample = body.messages[0].content;
      assert.ok(sample.startsWith("Próbka prozy autora:\n<<<\n"));
      assert.ok(sample.includes("licząc kałuże i zaułki"), "the DOCX's text is in the sample");
      assert.ok(sample.includes("Krótko. Bardzo krótko."), "the Markdown's text, without its marks, is in the sample");
      assert.ok(body.system.startsWith("Jesteś doświadczonym redaktorem literackim."));

      await s.run(`document.querySelector("${SECTION}").scrollIntoView({ block: "start" }); return true;`);
      await t.shot(s, "section");
      await s.run(`const body = document.querySelector(".ai-settings-dialog .dialog-body"); body.scrollTop = body.scrollHeight; return true;`);
      await t.shot(s, "examples");

      // Declined: nothing sent, nothing made, the reason in the status line.
      await chooseFiles(s, "Wybierz pliki (DOCX, TXT, MD)…", [docx, md]);
      await answerCostBox(s, false);
      await s.waitFor("the refusal", async () => (await status(s)) === "Nie udało się: Anulowano.");
      assert.equal(standin.posts.length, posts + 1);
      assert.equal((await storedAiSettings(s)).styleProfiles.length, 1);
    });
  },
};
