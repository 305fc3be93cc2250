import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { closeNovel, openNovel } from "../data/session";
import { childrenOf } from "../data/tree_rules";
import { countText } from "../doc/text_measures";
import { bold, doc, mention, p, t } from "../doc/test_docs";
import { host } from "../host/api";
import { rejection, useTestHost } from "../test/harness";
import { importManuskript } from "./import_manuskript";
import { parseHeaderFile } from "./manuskript_header";
import { bodyLines } from "./manuskript_text";

const current = useTestHost();

const SAMPLE_MSK = "/usr/share/manuskript/sample-projects/book-of-acts.msk";
const SAMPLE_DIR = "/usr/share/manuskript/sample-projects/book-of-acts";

function filesUnder(dir: string, prefix = ""): Record<string, Uint8Array> {
  const out: Record<string, Uint8Array> = {};
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) Object.assign(out, filesUnder(path, `${prefix}${name}/`));
    else out[`${prefix}${name}`] = readFileSync(path);
  }
  return out;
}

/** Writes a project as a folder beside its marker, or as a zip of the same files. */
function writeProject(at: string, files: Record<string, string | Uint8Array>, form: "folder" | "zip"): string {
  const bytes = (v: string | Uint8Array) => (typeof v === "string" ? new TextEncoder().encode(v) : v);
  const msk = `${at}.msk`;
  mkdirSync(dirname(msk), { recursive: true });
  if (form === "zip") {
    writeFileSync(msk, zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, bytes(v)]))));
    return msk;
  }
  writeFileSync(msk, "1");
  for (const [name, value] of Object.entries(files)) {
    mkdirSync(dirname(join(at, name)), { recursive: true });
    writeFileSync(join(at, name), bytes(value));
  }
  return msk;
}

/** Everything in the projects folder, hidden files included. */
function projectsFolder(): string[] {
  const dir = join(current().dataDir, "projekty");
  return existsSync(dir) ? readdirSync(dir).sort() : [];
}

/** What an imported project holds, without its ids and times, for comparing two imports. */
async function shape(path: string) {
  await openNovel(path);
  const s = getState();
  const nameOf = (id: string) => s.nodes[id]?.title ?? s.entities[id]?.name ?? id;
  const texts = new Map(
    (await host.query<{ scene_id: string; plain: string; words: number; chars: number; doc: string }>(
      "SELECT scene_id, plain, words, chars, doc FROM scene_text",
    )).map((r) => [r.scene_id, r]),
  );
  const bodies = new Map(
    (await host.query<{ id: string; body_plain: string }>("SELECT id, body_plain FROM entity")).map((r) => [r.id, r.body_plain]),
  );
  const tree = (parent: string | null): unknown[] =>
    childrenOf(s.nodes, parent).map((n) => {
      const plan = s.scenes[n.id];
      const text = texts.get(n.id);
      return {
        kind: n.kind,
        title: n.title,
        summary: n.summary,
        ...(plan ? { pov: plan.pov, notes: plan.notes, status: plan.status } : {}),
        ...(text ? { plain: text.plain, words: text.words, chars: text.chars } : {}),
        children: tree(n.id),
      };
    });
  const cards = Object.values(s.entities)
    .map((c) => ({
      kind: c.kind,
      name: c.name,
      template: c.templateId,
      tags: c.tags,
      fields: c.extra.map((f) => [f.label, f.type, c.values[f.id]]),
      body: bodies.get(c.id),
    }))
    .sort((a, b) => (a.kind + a.name < b.kind + b.name ? -1 : 1));
  const links = Object.values(s.links)
    .map((l) => `${nameOf(l.fromId)} → ${nameOf(l.toId)} (${l.type})`)
    .sort();
  await closeNovel();
  return { name: (await host.listProjects()).find((p) => p.path === path)?.name, tree: tree(null), cards, links };
}

describe("import from Manuskript", () => {
  it("gives the same project from the sample's folder and from a zip of it", async () => {
    const folder = await importManuskript(SAMPLE_MSK);
    const zipped = await importManuskript(writeProject(join(current().dataDir, "zrodla", `zip-${Date.now()}`, "acts"), filesUnder(SAMPLE_DIR), "zip"));
    expect(folder.report).toEqual(zipped.report);
    const a = await shape(folder.path);
    const b = await shape(zipped.path);
    expect(b).toEqual(a);

    expect(folder.report).toMatchObject({
      name: "The Acts of the Apostles",
      acts: 3,
      chapters: 28,
      scenes: 41,
      characters: 6,
      world: 12,
      plots: [
        "The good news spreads from Jerusalem to Rome",
        "Peter needs to broaden his understanding of the Gospel",
        "Paul and Barnabas fight",
      ],
      dropped: ["Asia Minor and Greece", "Rome"],
      unreadable: [],
    });
    expect(a.name).toBe("The Acts of the Apostles");
    expect(a.tree.map((n) => (n as { title: string }).title)).toEqual(["Jerusalem", "Judea and Samaria", "To the extremities of the world"]);

    // Every scene's text line for line, in reading order.
    const mdFiles = Object.keys(filesUnder(join(SAMPLE_DIR, "outline"))).filter((f) => f.endsWith(".md"));
    const expected = mdFiles
      .sort()
      .map((f) => bodyLines(parseHeaderFile(readFileSync(join(SAMPLE_DIR, "outline", f), "utf8")).body).join("\n\n"));
    const scenes = (a.tree as Array<{ children: Array<{ children: Array<{ plain?: string; words?: number }> }> }>).flatMap((act) =>
      act.children.flatMap((chapter) => chapter.children),
    );
    expect(scenes).toHaveLength(41);
    expect(scenes.map((s) => s.plain)).toEqual(expected);
    expect(scenes.map((s) => s.words)).toEqual(expected.map((text) => countText(text).words));

    const peter = scenes.find((s) => (s as { title?: string }).title === "Peter visits the church in Judea") as { pov?: string };
    expect(peter.pov).toBe("Peter");
    expect(a.links).toContain("Peter visits the church in Judea → Peter (scena-postac)");
    expect(a.links).toContain("Saul in Damascus and Jerusalem → Barnabas (scena-postac)");
    expect(a.cards.filter((c) => c.kind === "swiat").map((c) => [c.name, c.tags])).toContainEqual(["Rome", ["Places"]]);
    const report = a.cards.find((c) => c.kind === "notatka")!;
    expect(report.name).toBe("Import z programu Manuskript");
    expect(report.body).toContain("„Asia Minor and Greece”, „Rome”");
    expect(report.body).toContain("„Paul and Barnabas fight”");
  });

  const HAND_MADE: Record<string, string | Uint8Array> = {
    MANUSKRIPT: "1",
    "infos.txt": "Title:          Zażółć gęślą\n",
    "status.txt": "TODO\nFirst draft\nFinal\n",
    "labels.txt": "Idea:                #ffff00\nScene:               #ff0000\n",
    "plots.xml": `<?xml version='1.0' encoding='UTF-8'?>\n<root>\n  <plot name="Zemsta" ID="0" importance="2"/>\n</root>\n`,
    "world.opml":
      `<?xml version='1.0' encoding='UTF-8'?>\n<opml version="1.0">\n  <body>\n` +
      `    <outline name="Miejsca" ID="0" description="Gdzie to się dzieje.">\n` +
      `      <outline name="Gdańsk" ID="1" description="Miasto &amp; port&#10;nad morzem" passion="Morze" conflict="Sztorm"/>\n` +
      `    </outline>\n  </body>\n</opml>\n`,
    "characters/0-Ala.txt":
      "Name:                Ala\nID:                  0\nImportance:          2\nColor:               #ff0000\n" +
      "Motivation:          Chce wrócić do domu.\nPhrase Summary:      Ala szuka drogi.\n" +
      "Notes:               Zna **wszystkich** w mieście.\n                     Boi się {C:1:Ola}.\n" +
      "Color:               niebieski\nUlubione danie:      pierogi\n",
    "characters/1-Ola.txt": "Name:                Ola\nID:                  1\nImportance:          0\nColor:               #000000\n",
    "outline/0-Prolog/folder.txt": "title:          Prolog\nID:             10\ntype:           folder\nsummarySentence: Początek.\n\n\n",
    "outline/0-Prolog/0-Swit.md":
      "title:          Świt\nID:             11\ntype:           md\nsummarySentence: Ala budzi się.\nsummaryFull:    Ala budzi się w {W:1:Gdańsk}.\n" +
      "POV:            0\nnotes:          Rozmowa z {C:1:Ola}\nlabel:          1\nstatus:         2\nsetGoal:        500\n\n\n" +
      "Ala* spojrzała na *morze*.\n{C:1:Ola} milczała **długo**.\n\nKoniec.\n",
    "outline/1-Czesc/folder.txt": "title:          Część pierwsza\nID:             20\ntype:           folder\n\n\n",
    "outline/1-Czesc/0-Luzna.md": "title:          Luźna scena\nID:             21\ntype:           md\n\n\nTekst.\n",
    "outline/1-Czesc/1-Srodek/folder.txt": "title:          Środek\nID:             22\ntype:           folder\n\n\n",
    "outline/1-Czesc/1-Srodek/0-Rozdzial/folder.txt": "title:          Rozdział A\nID:             23\ntype:           folder\n\n\n",
    // Written by an editor set to the Windows code page.
    "outline/1-Czesc/1-Srodek/0-Rozdzial/0-Noc.md": Uint8Array.from([
      ...new TextEncoder().encode("title:          Noc\nID:             24\ntype:           md\n\n\n"),
      ...[0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x20, 0x67, 0xea, 0x9c, 0x6c, 0xb9, 0x20, 0x6a, 0x61, 0x9f, 0xf1, 0x2e, 0x0a],
    ]),
    "outline/1-Czesc/1-Srodek/0-Rozdzial/1-Zepsuta.md": Uint8Array.from([0x74, 0x00, 0x01]),
    "outline/1-Czesc/2-Pusty/folder.txt": "title:          Pusty\nID:             25\ntype:           folder\n\n\n",
    "okladka.jpg": Uint8Array.from([0xff, 0xd8, 0xff]),
  };

  it("carries summaries, notes, points of view, card fields, world entries, references and emphasis", async () => {
    const msk = writeProject(join(current().dataDir, "zrodla", `reka-${Date.now()}`, "reka"), HAND_MADE, "folder");
    const { path, report } = await importManuskript(msk);
    expect(report).toEqual({
      name: "Zażółć gęślą",
      acts: 1,
      chapters: 4,
      scenes: 3,
      characters: 2,
      world: 2,
      plots: ["Zemsta"],
      statuses: [["First draft", 1]],
      labels: [["Idea", 1]],
      goals: 1,
      revisions: 0,
      dropped: ["Środek"],
      unreadable: ["okladka.jpg", "outline/1-Czesc/1-Srodek/0-Rozdzial/1-Zepsuta.md"],
      recoded: ["outline/1-Czesc/1-Srodek/0-Rozdzial/0-Noc.md"],
    });
    const got = await shape(path);
    const plain = "Ala* spojrzała na morze.\n\nOla milczała długo.\n\n\n\nKoniec.";
    expect(got.tree).toEqual([
      {
        kind: "chapter",
        title: "Prolog",
        summary: "Początek.",
        children: [
          {
            kind: "scene",
            title: "Świt",
            summary: "Ala budzi się.\n\nAla budzi się w Gdańsk.",
            pov: "Ala",
            notes: "Rozmowa z Ola",
            status: "szkic",
            plain,
            ...countText(plain),
            children: [],
          },
        ],
      },
      {
        kind: "act",
        title: "Część pierwsza",
        summary: "",
        children: [
          {
            kind: "chapter",
            title: "Część pierwsza",
            summary: "",
            children: [{ kind: "scene", title: "Luźna scena", summary: "", pov: "", notes: "", status: "szkic", plain: "Tekst.", words: 1, chars: 6, children: [] }],
          },
          {
            kind: "chapter",
            title: "Rozdział A",
            summary: "",
            children: [{ kind: "scene", title: "Noc", summary: "", pov: "", notes: "", status: "szkic", plain: "Zażółć gęślą jaźń.", words: 3, chars: 18, children: [] }],
          },
          { kind: "chapter", title: "Pusty", summary: "", children: [] },
        ],
      },
    ]);
    expect(got.cards.filter((c) => c.kind !== "notatka")).toEqual([
      {
        kind: "postac",
        name: "Ala",
        template: "t-postac",
        tags: [],
        fields: [
          ["Znaczenie", "text", "główna"],
          ["Motywacja", "text", "Chce wrócić do domu."],
          ["Streszczenie w jednym zdaniu", "text", "Ala szuka drogi."],
          ["Color", "text", "niebieski"],
          ["Ulubione danie", "text", "pierogi"],
        ],
        body: "Zna wszystkich w mieście.\n\nBoi się Ola.",
      },
      { kind: "postac", name: "Ola", template: "t-postac", tags: [], fields: [["Znaczenie", "text", "poboczna"]], body: "" },
      {
        kind: "swiat",
        name: "Gdańsk",
        template: null,
        tags: ["Miejsca"],
        fields: [
          ["Pasja", "text", "Morze"],
          ["Konflikt", "text", "Sztorm"],
        ],
        body: "Miasto & port\n\nnad morzem",
      },
      { kind: "swiat", name: "Miejsca", template: null, tags: [], fields: [], body: "Gdzie to się dzieje." },
    ]);
    expect(got.links).toEqual(["Świt → Ala (scena-postac)", "Świt → Ola (scena-postac)"]);

    await host.openProject(path);
    const ola = (await host.query<{ id: string }>("SELECT id FROM entity WHERE name = 'Ola'"))[0]!.id;
    const [scene] = await host.query<{ doc: string }>(
      "SELECT doc FROM scene_text JOIN node ON node.id = scene_id WHERE node.title = 'Świt'",
    );
    const italic = { type: "italic" };
    expect(JSON.parse(scene!.doc)).toEqual(
      doc(
        p(t("Ala* spojrzała na "), t("morze", italic), t(".")),
        p({ ...mention(ola, "Ola"), attrs: { id: ola, label: "Ola", mentionSuggestionChar: "@" } }, t(" milczała "), t("długo", bold), t(".")),
        p(),
        p(t("Koniec.")),
      ),
    );
    const [note] = await host.query<{ body_plain: string }>("SELECT body_plain FROM entity WHERE kind = 'notatka'");
    expect(note!.body_plain).toBe(
      [
        "Powieść „Zażółć gęślą”: 1 akt, 4 rozdziały, 3 sceny, 2 postacie i 2 elementy świata.",
        "Nie przeniesiono:",
        "Wątki fabularne (1): „Zemsta”.",
        "Statusy: „First draft” (1).",
        "Etykiety: „Idea” (1).",
        "Cele liczby słów: 1 element konspektu.",
        "Foldery pośrednie (ich rozdziały przeniesiono): „Środek”.",
        "Nieodczytane pliki (2): okladka.jpg, outline/1-Czesc/1-Srodek/0-Rozdzial/1-Zepsuta.md.",
        "Pliki w kodowaniu innym niż UTF-8, odczytane jako Windows-1250: outline/1-Czesc/1-Srodek/0-Rozdzial/0-Noc.md.",
      ].join("\n\n"),
    );
  });

  it("names the project after the file when infos.txt has no title", async () => {
    const files = { ...HAND_MADE, "infos.txt": "Author:         Ktoś\n" };
    const { path } = await importManuskript(writeProject(join(current().dataDir, "zrodla", `bez-${Date.now()}`, "Moja powieść"), files, "zip"));
    expect((await host.listProjects()).find((p) => p.path === path)?.name).toBe("Moja powieść");
  });

  /** A zip whose first entry claims to unpack to 300 MB. */
  function claimedHuge(): Uint8Array {
    const zip = zipSync({ MANUSKRIPT: new TextEncoder().encode("1"), "outline/0-a.md": new TextEncoder().encode("a") });
    const view = new DataView(zip.buffer);
    for (let i = 0; i + 4 <= zip.length; i++) {
      const sig = view.getUint32(i, true);
      if (sig === 0x04034b50) view.setUint32(i + 22, 300 << 20, true);
      if (sig === 0x02014b50) view.setUint32(i + 24, 300 << 20, true);
    }
    return zip;
  }

  it.each([
    ["a text named .msk", (dir: string) => (writeFileSync(join(dir, "list.msk"), "Drogi Janie!"), "list.msk"), "Plik „list.msk” nie jest projektem programu Manuskript."],
    [
      "a marker without its folder",
      (dir: string) => (writeFileSync(join(dir, "sama.msk"), "1"), "sama.msk"),
      "Nie znaleziono folderu „sama” obok pliku „sama.msk”. Projekt programu Manuskript zapisany w folderach to plik .msk i folder o tej samej nazwie — skopiuj je razem.",
    ],
    [
      "an oversized zip",
      (dir: string) => (writeFileSync(join(dir, "duzy.msk"), claimedHuge()), "duzy.msk"),
      "Projekt „duzy.msk” jest za duży do importu: jego pliki tekstowe zajmują ponad 200 MB.",
    ],
    [
      "a zip with a name leaving its folder",
      (dir: string) => (
        writeFileSync(join(dir, "zly.msk"), zipSync({ MANUSKRIPT: new TextEncoder().encode("1"), "../../evil.txt": new TextEncoder().encode("x") })),
        "zly.msk"
      ),
      "Archiwum „zly.msk” zawiera niedozwoloną ścieżkę „../../evil.txt”, więc nie zostało zaimportowane.",
    ],
    [
      "a zip of the first layout",
      (dir: string) => (writeFileSync(join(dir, "stary.msk"), zipSync({ "outline.xml": new TextEncoder().encode("<x/>") })), "stary.msk"),
      "Projekt „stary.msk” jest zapisany w starym formacie programu Manuskript (sprzed wersji 0.3). Otwórz go w nowszym Manuskripcie, zapisz i zaimportuj ponownie.",
    ],
  ])("refuses %s and makes nothing", async (_, make, message) => {
    await host.listProjects(); // the projects folder exists before, as it does for the author
    const before = projectsFolder();
    const dir = join(current().dataDir, "zrodla", `odmowa-${Date.now()}-${Math.random().toString(36).slice(2)}`);
    mkdirSync(dir, { recursive: true });
    const name = make(dir);
    expect(await rejection(importManuskript(join(dir, name)))).toBe(message);
    expect(projectsFolder()).toEqual(before);
    expect(await host.listProjects()).toEqual([]);
  });
});
