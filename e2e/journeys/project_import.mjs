// Importing whole-project JSON files from the project list: files that are
// not ours, cut short, too new or broken inside are refused with their
// messages and leave the projects folder exactly as it was, hidden files
// included; an older file with columns missing and unknown, and a scene
// listed before its chapter, becomes a novel that opens.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostCall, query } from "../page.mjs";
import { chooseJsonFile, importJsonFile, projectFolder } from "../import_helpers.mjs";

const BROKEN = "Ten plik jest uszkodzony albo niepełny — to nie jest poprawny JSON.";

const node = (id, parent, kind, title) => ({ id, parent_id: parent, kind, title, sort_key: "a0", created_at: 1, updated_at: 1 });

/** An export from an older version: no `pov` or `variant_name`, a column since dropped, the scene before its chapter. */
const OLD_FILE = {
  format: "kalamo-projekt",
  schemaVersion: 5,
  exportedAt: "2025-01-31T09:05:00.000Z",
  meta: [{ key: "name", value: "Stara" }],
  node: [node("s1", "c1", "scene", "Scena pierwsza"), { ...node("c1", null, "chapter", "Rozdział pierwszy"), kolor: "czerwony" }],
  scene: [{ node_id: "s1", goal: "Dotrzeć do Łodzi", status: "szkic" }],
  scene_text: [
    {
      scene_id: "s1",
      doc: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Pociąg stanął w polu." }] }] },
      plain: "Pociąg stanął w polu.",
      words: 4,
      chars: 21,
      updated_at: 2,
    },
  ],
  entity: [{ id: "e1", kind: "postac", name: "Anna", fields: { rola: "narratorka" }, tags: [], sort_key: "a0", created_at: 3, updated_at: 3 }],
  link: [{ id: "l1", from_id: "s1", to_id: "e1", type: "scena-postac", attrs: {}, created_at: 4 }],
  work_session: [{ id: "w1", started_at: 1, ended_at: 2, words: 4 }],
};

const REFUSALS = [
  ["another program's file", JSON.stringify({ format: "inny-program", wersja: 1 }), (m) => m === "To nie jest plik projektu Kalamo (eksport „Cały projekt (JSON)”)."],
  ["a file cut short", JSON.stringify(OLD_FILE, null, 2).slice(0, 300), (m) => m.startsWith(`${BROKEN}\n`) && m.length > BROKEN.length + 5],
  ["a file from a newer version", JSON.stringify({ ...OLD_FILE, schemaVersion: 10 }), (m) => m === "Ten plik pochodzi z nowszej wersji Kalamo. Zaktualizuj aplikację."],
  [
    "a scene whose chapter is missing",
    JSON.stringify({ ...OLD_FILE, node: [node("s1", "nie-ma", "scene", "Sierota")], scene: [], scene_text: [], link: [] }),
    (m) => m.startsWith("FOREIGN KEY constraint failed — w zapytaniu: "),
  ],
];

async function bannerText(s) {
  return s.run(`return document.querySelector(".project-screen .screen-error")?.textContent ?? "";`);
}

async function buttonsEnabled(s) {
  return s.run(`return [...document.querySelectorAll(".project-screen button")].filter((b) => b.type !== "submit").every((b) => !b.disabled);`);
}

export const journeys = {
  async "refusals leave the folder as it was; an older file imports and opens"(t) {
    const s = await t.app();
    const files = join(t.folders.root, "pliki");
    mkdirSync(files);

    // A novel already in the list, closed, so its folder holds only its file.
    const existing = await hostCall(s, "new_project_path", { id: "01JISTNIEJACA0000000000000" });
    await hostCall(s, "open_project", { path: existing });
    await hostCall(s, "db_script", { script: "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); INSERT INTO meta VALUES ('name', 'Istniejąca');" });
    await hostCall(s, "close_project");
    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    await s.cmd("POST", "/refresh", {});
    await s.waitFor("the list with “Istniejąca”", () => s.run(`return document.querySelector(".project-name")?.textContent === "Istniejąca";`));
    const before = projectFolder(t.folders.data);
    assert.deepEqual(before, ["01JISTNIEJACA0000000000000.kalamo"]);

    for (const [what, text, expected] of REFUSALS) {
      const file = join(files, `${what.replace(/\W+/g, "-")}.json`);
      writeFileSync(file, text);
      await chooseJsonFile(s, file);
      const message = await s.waitFor(`the refusal of ${what}`, async () => {
        const m = await bannerText(s);
        return m && (await buttonsEnabled(s)) ? m : null;
      }, 30000);
      assert.ok(expected(message), `${what}: ${message}`);
      assert.deepEqual(projectFolder(t.folders.data), before, `${what}: the projects folder changed`);
      assert.deepEqual(await s.run(`return [...document.querySelectorAll(".project-name")].map((e) => e.textContent);`), ["Istniejąca"]);
      if (what === "a file from a newer version") await t.shot(s, "refusal");
      if (what === "a file cut short") await t.shot(s, "damaged");
    }
    assert.equal(await s.title(), "Kalamo");

    const oldFile = join(files, "stara.json");
    writeFileSync(oldFile, JSON.stringify(OLD_FILE, null, 2));
    await importJsonFile(s, oldFile, "Stara (zaimportowana)");
    await s.waitFor("the scene in the tree", () => s.run(`return document.body.textContent.includes("Scena pierwsza");`));
    assert.deepEqual(await query(s, "SELECT id, parent_id FROM node ORDER BY rowid"), [
      { id: "c1", parent_id: null },
      { id: "s1", parent_id: "c1" },
    ]);
    assert.deepEqual(await query(s, "SELECT goal, pov, variant_name FROM scene"), [{ goal: "Dotrzeć do Łodzi", pov: "", variant_name: "" }]);
    assert.deepEqual(await query(s, "SELECT fields FROM entity"), [{ fields: '{"rola":"narratorka"}' }]);
    assert.deepEqual(await query(s, "SELECT count(*) AS n FROM work_session"), [{ n: 0 }]);
    assert.deepEqual(await query(s, "PRAGMA foreign_key_check"), []);
    const after = projectFolder(t.folders.data).filter((f) => !/-(wal|shm)$/.test(f));
    assert.equal(after.length, 2, after.join(", "));
    assert.ok(after.every((f) => /^[0-9A-Z]{26}\.kalamo$/.test(f)), `no hidden file: ${after.join(", ")}`);
  },
};
