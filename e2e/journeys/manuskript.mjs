// Importing Manuskript projects from the project list through the host's
// "Otwórz plik" chooser: a text that only calls itself .msk and a version
// marker whose folder is missing are refused with their messages and make
// nothing; the sample project from its folder and from a zip made here give
// the same novel, whose report is shown and which then opens.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, q } from "../page.mjs";
import { projectFolder } from "../import_helpers.mjs";

const SAMPLE_MSK = "/usr/share/manuskript/sample-projects/book-of-acts.msk";
const SAMPLE_DIR = "/usr/share/manuskript/sample-projects/book-of-acts";
const BUTTON = "Importuj projekt z programu Manuskript…";
const REPORT = `document.querySelector('[role=dialog][aria-label="Import z programu Manuskript"]')`;

function windowNamed(title) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim()
      .split(/\s+/)[0] || null;
  } catch {
    return null; // nothing matches
  }
}

/** Clicks the import button and answers the "Otwórz plik" chooser with a path typed into its location field (ASCII only). */
async function chooseMsk(s, path) {
  await clickText(s, ".project-list-files button", BUTTON);
  const id = await s.waitFor("the “Otwórz plik” dialog", async () => windowNamed("Otwórz plik"));
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  execFileSync("xdotool", ["type", "--delay", "5", path]);
  // The chooser checks a typed path before "Otwórz" takes it: Return is pressed again while it has not.
  let pressed = 0;
  await s.waitFor("the dialog to take the path", async () => {
    const open = windowNamed("Otwórz plik");
    if (open === null) return true;
    if (Date.now() - pressed > 700) {
      pressed = Date.now();
      try {
        execFileSync("xdotool", ["key", "--window", open, "Return"], { stdio: "ignore" });
      } catch {
        // closed meanwhile
      }
    }
    return false;
  });
}

async function bannerText(s) {
  return s.run(`return document.querySelector(".project-screen .screen-error")?.textContent ?? "";`);
}

async function buttonsEnabled(s) {
  return s.run(`return [...document.querySelectorAll(".project-list-files button")].every((b) => !b.disabled);`);
}

/** Waits for the report; its tiles, its "not carried over" lines and its whole text. */
async function readReport(s) {
  await s.waitFor("the import's report", () => s.run(`return ${REPORT} !== null;`), 60000);
  return s.run(`const d = ${REPORT};
    return {
      tiles: [...d.querySelectorAll(".manuskript-report-counts li")].map((li) => [li.querySelector(".manuskript-report-number").textContent, li.querySelector(".manuskript-report-label").textContent]),
      left: [...d.querySelectorAll(".manuskript-report-left li")].map((li) => li.textContent),
      text: d.textContent,
    };`);
}

// A project file read with Python's own SQLite, without ids and times: the
// tree in reading order, scene plans and texts, cards and links by name.
const DUMP = String.raw`
import json, sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
db.row_factory = sqlite3.Row
nodes = {r["id"]: dict(r) for r in db.execute("SELECT * FROM node")}
plans = {r["node_id"]: dict(r) for r in db.execute("SELECT * FROM scene")}
texts = {r["scene_id"]: dict(r) for r in db.execute("SELECT * FROM scene_text")}
cards = {r["id"]: dict(r) for r in db.execute("SELECT * FROM entity")}
def mentions(node):
    found = [cards[node["attrs"]["id"]]["name"]] if node.get("type") == "mention" else []
    return found + [m for child in node.get("content", []) for m in mentions(child)]
def marks(node):
    found = [[node["text"], [m["type"] for m in node["marks"]]]] if node.get("marks") else []
    return found + [m for child in node.get("content", []) for m in marks(child)]
def kids(parent):
    return sorted((n for n in nodes.values() if n["parent_id"] == parent), key=lambda n: n["sort_key"])
def walk(parent):
    out = []
    for n in kids(parent):
        item = {"kind": n["kind"], "title": n["title"], "summary": n["summary"]}
        if n["id"] in plans:
            p = plans[n["id"]]
            item.update(pov=p["pov"], notes=p["notes"], status=p["status"])
        if n["id"] in texts:
            t = texts[n["id"]]
            item.update(plain=t["plain"], words=t["words"], chars=t["chars"], mentions=mentions(json.loads(t["doc"])), marks=marks(json.loads(t["doc"])))
        item["children"] = walk(n["id"])
        out.append(item)
    return out
def card(c):
    f = json.loads(c["fields"])
    return {"kind": c["kind"], "name": c["name"], "template": c["template_id"], "tags": json.loads(c["tags"]),
            "fields": [[d["label"], f["values"].get(d["id"])] for d in f["extra"]], "body": c["body_plain"]}
name = lambda i: nodes[i]["title"] if i in nodes else cards[i]["name"] if i in cards else i
print(json.dumps({
    "name": db.execute("SELECT value FROM meta WHERE key = 'name'").fetchone()[0],
    "tree": walk(None),
    "cards": sorted((card(c) for c in cards.values()), key=lambda c: (c["kind"], c["name"])),
    "links": sorted(name(r["from_id"]) + " -> " + name(r["to_id"]) + " (" + r["type"] + ")" for r in db.execute("SELECT * FROM link")),
    "foreign_keys": db.execute("PRAGMA foreign_key_check").fetchall(),
}, ensure_ascii=False))
`;

const dump = (path) => JSON.parse(execFileSync("python3", ["-c", DUMP, path]).toString());

// The sample's texts in outline order, each as its lines joined by an empty line.
const SAMPLE_TEXTS = String.raw`
import json, os, sys
root = sys.argv[1]
out = []
for d, dirs, files in os.walk(root):
    dirs.sort()
    for f in sorted(files):
        if not f.endswith(".md"):
            continue
        lines = open(os.path.join(d, f), encoding="utf-8").read().split("\n")
        body = lines[lines.index("") + 1:]
        if body and body[0] == "":
            body = body[1:]
        while body and body[-1].strip() == "":
            body.pop()
        out.append([os.path.relpath(os.path.join(d, f), root), "\n\n".join(body)])
print(json.dumps(sorted(out), ensure_ascii=False))
`;

const ZIP = String.raw`
import os, sys, zipfile
root, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    for d, dirs, files in os.walk(root):
        for f in files:
            path = os.path.join(d, f)
            z.write(path, os.path.relpath(path, root))
`;

const ASCII = (text) => Buffer.from(text, "utf8");

// A small project written by hand, as a folder beside its marker: a chapter of
// its own at the top, an act with a folder between it and its chapter,
// summaries, notes, a point of view, references, emphasis, a character's own
// fields, nested world entries and a text saved in Windows-1250.
const HAND_MADE = {
  MANUSKRIPT: "1",
  "infos.txt": "Title:          Dom nad Wisłą\n",
  "plots.xml": `<?xml version='1.0' encoding='UTF-8'?>\n<root>\n  <plot name="Spadek" ID="0" importance="1"/>\n</root>\n`,
  "world.opml":
    `<?xml version='1.0' encoding='UTF-8'?>\n<opml version="1.0">\n  <body>\n    <outline name="Miejsca" ID="0">\n` +
    `      <outline name="Kamienica" ID="1" description="Trzy piętra &amp; strych." passion="Pamięć" conflict="Sprzedaż"/>\n` +
    `    </outline>\n  </body>\n</opml>\n`,
  "characters/0-Hanna.txt":
    "Name:                Hanna\nID:                  0\nImportance:          2\nColor:               #ff0000\n" +
    "Goal:                Zatrzymać dom.\nNotes:               Najstarsza z rodzeństwa.\nZawód:               introligatorka\n",
  "characters/1-Piotr.txt": "Name:                Piotr\nID:                  1\nImportance:          1\nColor:               #00ff00\n",
  "outline/0-Wstep/folder.txt": "title:          Wstęp\nID:             10\ntype:           folder\n\n\n",
  "outline/0-Wstep/0-List.md":
    "title:          List\nID:             11\ntype:           md\nsummarySentence: Przychodzi list od notariusza.\n" +
    "POV:            0\nnotes:          Piotr jeszcze nie wie; {C:1:Piotr} przyjedzie później.\n\n\n" +
    "Hanna* otworzyła *kopertę* drżącymi rękami.\n{C:1:Piotr} nie dzwonił od **miesięcy**.\n",
  "outline/1-Akt/folder.txt": "title:          Akt pierwszy\nID:             20\ntype:           folder\n\n\n",
  "outline/1-Akt/0-Posrodku/folder.txt": "title:          Pośrodku\nID:             21\ntype:           folder\n\n\n",
  "outline/1-Akt/0-Posrodku/0-Rozdzial/folder.txt": "title:          Przeprowadzka\nID:             22\ntype:           folder\n\n\n",
  "outline/1-Akt/0-Posrodku/0-Rozdzial/0-Noc.md": Buffer.concat([
    ASCII("title:          Noc\nID:             23\ntype:           md\n\n\n"),
    Buffer.from([0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x20, 0x67, 0xea, 0x9c, 0x6c, 0xb9, 0x20, 0x6a, 0x61, 0x9f, 0xf1, 0x2e, 0x0a]),
  ]),
};

export const journeys = {
  async "the sample from its folder and from a zip gives one novel; strays are refused"(t) {
    const s = await t.app();
    const files = join(t.folders.root, "pliki");
    mkdirSync(join(files, "zip"), { recursive: true });
    writeFileSync(join(files, "notatka.msk"), "Lista zakupów: chleb, mleko, jajka.\n");
    writeFileSync(join(files, "sama.msk"), "1");
    const zipped = join(files, "zip", "dzieje.msk");
    execFileSync("python3", ["-c", ZIP, SAMPLE_DIR, zipped]);

    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    await s.waitFor("the project list", () => s.run(`return document.querySelector(".project-list-files") !== null;`));
    const before = projectFolder(t.folders.data);

    const refusals = [
      [join(files, "notatka.msk"), "Plik „notatka.msk” nie jest projektem programu Manuskript."],
      [
        join(files, "sama.msk"),
        "Nie znaleziono folderu „sama” obok pliku „sama.msk”. Projekt programu Manuskript zapisany w folderach to plik .msk i folder o tej samej nazwie — skopiuj je razem.",
      ],
    ];
    for (const [path, message] of refusals) {
      await chooseMsk(s, path);
      const shown = await s.waitFor(`the refusal of ${path}`, async () => (await bannerText(s)) || null);
      assert.equal(shown, message);
      assert.deepEqual(projectFolder(t.folders.data), before, "a refusal leaves the projects folder as it was");
      await s.waitFor("the buttons usable again", () => buttonsEnabled(s));
    }
    await t.shot(s, "refusal");

    // The zip first: its report is closed and the novel waits in the list.
    await chooseMsk(s, zipped);
    const fromZip = await readReport(s);
    await s.run(`[...${REPORT}.querySelectorAll("button")].find((b) => b.textContent === "Zamknij").click(); return true;`);
    await s.waitFor("the report to close", () => s.run(`return ${REPORT} === null;`));
    assert.equal(await bannerText(s), "");

    await chooseMsk(s, SAMPLE_MSK);
    const fromFolder = await readReport(s);
    assert.deepEqual(fromFolder, fromZip);
    assert.deepEqual(fromFolder.tiles, [
      ["3", "akty"],
      ["28", "rozdziałów"],
      ["41", "scen"],
      ["6", "postaci"],
      ["12", "elementów świata"],
    ]);
    assert.ok(fromFolder.text.includes("Zaimportowano powieść „The Acts of the Apostles”."));
    assert.deepEqual(fromFolder.left.slice(0, 1), [
      "Wątki fabularne (3): „The good news spreads from Jerusalem to Rome”, „Peter needs to broaden his understanding of the Gospel”, „Paul and Barnabas fight”.",
    ]);
    assert.ok(fromFolder.left.includes("Foldery pośrednie (ich rozdziały przeniesiono): „Asia Minor and Greece”, „Rome”."), fromFolder.left.join("\n"));
    await t.shot(s, "report");

    const listed = await s.run(`return [...document.querySelectorAll(".project-item .project-name")].map((e) => e.textContent);`);
    assert.deepEqual(listed, ["The Acts of the Apostles", "The Acts of the Apostles"]);
    await s.run(`[...${REPORT}.querySelectorAll("button")].find((b) => b.textContent === "Otwórz powieść").click(); return true;`);
    await s.waitFor("the imported novel", async () => (await s.title()) === "The Acts of the Apostles — Kalamo", 60000);

    // Both files hold the same novel, line for line.
    const made = projectFolder(t.folders.data).filter((f) => f.endsWith(".kalamo") && !before.includes(f));
    assert.equal(made.length, 2, made.join(", "));
    assert.ok(projectFolder(t.folders.data).every((f) => !f.startsWith(".")), "no hidden file left behind");
    const [a, b] = made.map((f) => dump(join(t.folders.data, "projekty", f)));
    assert.deepEqual(b, a);
    assert.deepEqual(a.foreign_keys, []);
    assert.equal(a.name, "The Acts of the Apostles");
    assert.deepEqual(a.tree.map((act) => [act.kind, act.title, act.children.length]), [
      ["act", "Jerusalem", 7],
      ["act", "Judea and Samaria", 5],
      ["act", "To the extremities of the world", 16],
    ]);
    const scenes = a.tree.flatMap((act) => act.children.flatMap((chapter) => chapter.children));
    const expected = JSON.parse(execFileSync("python3", ["-c", SAMPLE_TEXTS, join(SAMPLE_DIR, "outline")]).toString());
    assert.equal(scenes.length, 41);
    assert.deepEqual(scenes.map((sc) => sc.plain), expected.map(([, text]) => text));
    assert.deepEqual(
      a.cards.filter((c) => c.kind === "postac").map((c) => c.name),
      ["Barnabas", "Herod", "Paul", "Peter", "Philip", "Stephen"],
    );
    const world = a.cards.filter((c) => c.kind === "swiat");
    assert.equal(world.length, 12);
    assert.deepEqual(world.find((c) => c.name === "Rome").tags, ["Places"]);
    const povs = Object.fromEntries(scenes.map((sc) => [sc.title, sc.pov]));
    assert.equal(povs["Saul's conversion"], "Paul");
    assert.equal(povs["Stephen is killed"], "Stephen");
    assert.ok(a.links.includes("Saul's conversion -> Paul (scena-postac)"));
    assert.ok(a.links.includes("Herod dies -> Herod (scena-postac)"), a.links.filter((l) => l.startsWith("Herod dies")).join("; "));

    // The report stays in the novel as a note.
    const note = a.cards.find((c) => c.kind === "notatka");
    assert.equal(note.name, "Import z programu Manuskript");
    assert.ok(note.body.includes("„Asia Minor and Greece”, „Rome”"));
    await s.waitFor("the acts in the tree", () =>
      s.run(`return ${q(["Jerusalem", "Judea and Samaria"])}.every((t) => document.body.textContent.includes(t));`),
    );
    await t.shot(s, "opened");
  },

  async "a hand-made project keeps summaries, fields, world entries, mentions and a Windows-1250 text"(t) {
    const s = await t.app();
    const root = join(t.folders.root, "pliki", "reka");
    for (const [name, content] of Object.entries(HAND_MADE)) {
      mkdirSync(join(root, name, ".."), { recursive: true });
      writeFileSync(join(root, name), content);
    }
    writeFileSync(`${root}.msk`, "1");
    await s.run(`localStorage.setItem("kalamo.tourDone", "1"); return true;`);
    await s.waitFor("the project list", () => s.run(`return document.querySelector(".project-list-files") !== null;`));

    await chooseMsk(s, `${root}.msk`);
    const report = await readReport(s);
    assert.deepEqual(report.tiles.map(([n]) => n), ["1", "2", "2", "2", "2"]);
    assert.deepEqual(report.left, ["Wątki fabularne (1): „Spadek”.", "Foldery pośrednie (ich rozdziały przeniesiono): „Pośrodku”."]);
    assert.ok(report.text.includes("odczytane jako Windows-1250: outline/1-Akt/0-Posrodku/0-Rozdzial/0-Noc.md."), report.text);
    await s.run(`[...${REPORT}.querySelectorAll("button")].find((b) => b.textContent === "Otwórz powieść").click(); return true;`);
    await s.waitFor("the imported novel", async () => (await s.title()) === "Dom nad Wisłą — Kalamo", 60000);

    const [file] = projectFolder(t.folders.data).filter((f) => f.endsWith(".kalamo"));
    const got = dump(join(t.folders.data, "projekty", file));
    assert.deepEqual(got.foreign_keys, []);
    const [prologue, act] = got.tree;
    assert.deepEqual([prologue.kind, prologue.title, act.kind, act.title], ["chapter", "Wstęp", "act", "Akt pierwszy"]);
    const letter = prologue.children[0];
    assert.equal(letter.summary, "Przychodzi list od notariusza.");
    assert.equal(letter.pov, "Hanna");
    assert.equal(letter.notes, "Piotr jeszcze nie wie; Piotr przyjedzie później.");
    assert.equal(letter.plain, "Hanna* otworzyła kopertę drżącymi rękami.\n\nPiotr nie dzwonił od miesięcy.");
    assert.deepEqual(letter.mentions, ["Piotr"]);
    assert.deepEqual(letter.marks, [["kopertę", ["italic"]], ["miesięcy", ["bold"]]]);
    assert.deepEqual(act.children.map((c) => [c.title, c.children.map((sc) => sc.plain)]), [["Przeprowadzka", ["Zażółć gęślą jaźń."]]]);
    assert.deepEqual(got.links, ["List -> Hanna (scena-postac)", "List -> Piotr (scena-postac)"]);
    const hanna = got.cards.find((c) => c.name === "Hanna");
    assert.deepEqual(hanna.fields, [["Znaczenie", "główna"], ["Cel", "Zatrzymać dom."], ["Zawód", "introligatorka"]]);
    assert.equal(hanna.body, "Najstarsza z rodzeństwa.");
    const house = got.cards.find((c) => c.name === "Kamienica");
    assert.deepEqual([house.tags, house.fields, house.body], [["Miejsca"], [["Pasja", "Pamięć"], ["Konflikt", "Sprzedaż"]], "Trzy piętra & strych."]);
  },
};
