import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { bold, comment, doc, li, p, quote, t, ul } from "../doc/test_docs";
import { getState, setState } from "./app_state";
import { writeSceneText } from "./scene_statements";
import {
  CARET_OUTSIDE,
  NO_NEXT_SCENE,
  SCENE_EMPTY,
  TEXT_ON_BOTH_SIDES,
  cutDocAt,
  mergeWithNext,
  splitScene,
} from "./scene_split";
import { createNovel, reloadNovel } from "./session";
import { createNode, purgeNode, trashNode, updateNode, updateScenePlan } from "./tree_ops";
import { childrenOf } from "./tree_rules";
import { rejection, useTestHost } from "../test/harness";

useTestHost();

/** A novel whose first chapter holds one scene per given text (null: no stored text); the ids in order. */
async function chapterOf(texts: Array<DocJSON | null>): Promise<{ chapter: string; scenes: string[] }> {
  await createNovel("Historia");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  const scenes = [first];
  for (let i = 1; i < texts.length; i++) scenes.push(await createNode("scene", chapter, scenes[i - 1]));
  const statements = texts.flatMap((d, i) => (d ? [writeSceneText(scenes[i]!, d, undefined, 1).statement] : []));
  if (statements.length > 0) await host.exec(statements);
  return { chapter, scenes };
}

async function storedDoc(sceneId: string): Promise<DocJSON | undefined> {
  const [row] = await host.query("SELECT doc FROM scene_text WHERE scene_id = ?", [sceneId]);
  return row ? (JSON.parse(String(row.doc)) as DocJSON) : undefined;
}

const revisions = (sceneId: string) =>
  host.query("SELECT reason, words, doc FROM scene_revision WHERE scene_id = ? ORDER BY created_at, rowid", [sceneId]);

const linksOf = (sceneId: string) =>
  host.query("SELECT to_id, type, attrs FROM link WHERE from_id = ? ORDER BY to_id, type", [sceneId]);

const insertComment = (id: string, sceneId: string) => ({
  sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, created_at) VALUES (?, ?, 'burza', 'autor', 'Mocniej.', 1)",
  params: [id, sceneId],
});

const insertMessage = (id: string, thread: string, content: string, at: number) => ({
  sql: "INSERT INTO ai_message (id, thread_id, role, content, at) VALUES (?, ?, 'user', ?, ?)",
  params: [id, thread, content, at],
});

const insertLink = (id: string, from: string, to: string, type: string, label?: string) => ({
  sql: "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES (?, ?, ?, ?, ?, 1)",
  params: [id, from, to, type, JSON.stringify(label === undefined ? {} : { label })],
});

/** Everything a failed operation must leave as it was. */
async function snapshot() {
  return {
    nodes: await host.query("SELECT id, title, sort_key, deleted_at FROM node ORDER BY id"),
    texts: await host.query("SELECT scene_id, doc FROM scene_text ORDER BY scene_id"),
    revisions: await host.query("SELECT count(*) AS n FROM scene_revision"),
    links: await host.query("SELECT count(*) AS n FROM link"),
    comments: await host.query("SELECT id, scene_id FROM ai_comment ORDER BY id"),
    messages: await host.query("SELECT count(*) AS n FROM ai_message"),
    facts: await host.query("SELECT id, source_scene, valid_from, valid_to FROM canon_fact ORDER BY id"),
  };
}

describe("cutting a document", () => {
  it.each([
    {
      name: "a marked stretch keeps its marks on both sides",
      doc: doc(p(t("Ala "), t("ma kota", bold), t("."))),
      at: 7,
      before: doc(p(t("Ala "), t("ma", bold))),
      after: doc(p(t(" kota", bold), t("."))),
    },
    {
      name: "a quotation cut in the middle gives one in each half",
      doc: doc(quote(p(t("Pierwszy wers.")), p(t("Drugi wers."))), p(t("Koniec."))),
      at: 10,
      before: doc(quote(p(t("Pierwszy")))),
      after: doc(quote(p(t(" wers.")), p(t("Drugi wers."))), p(t("Koniec."))),
    },
    {
      name: "a list cut inside an item gives a list in each half",
      doc: doc(ul(li(p(t("jeden"))), li(p(t("dwa trzy"))))),
      at: 15,
      before: doc(ul(li(p(t("jeden"))), li(p(t("dwa"))))),
      after: doc(ul(li(p(t(" trzy"))))),
    },
    {
      name: "at the end of a paragraph the second half starts with the next one",
      doc: doc(p(t("Raz.")), p(t("Dwa."))),
      at: 5,
      before: doc(p(t("Raz."))),
      after: doc(p(t("Dwa."))),
    },
    {
      name: "at the start of a paragraph the first half ends with the one before",
      doc: doc(p(t("Raz.")), p(t("Dwa."))),
      at: 7,
      before: doc(p(t("Raz."))),
      after: doc(p(t("Dwa."))),
    },
    {
      name: "at the start of a quotation no empty quotation is left behind",
      doc: doc(p(t("Raz.")), quote(p(t("Dwa.")))),
      at: 7,
      before: doc(p(t("Raz."))),
      after: doc(quote(p(t("Dwa.")))),
    },
  ])("$name", ({ doc: whole, at, before, after }) => {
    expect(cutDocAt(whole, at)).toEqual([before, after]);
  });
});

describe("splitting a scene", () => {
  // "Błysk. " from 1, "Grzmot" (with a comment) 8–14, "." to 15 | "Deszcz." 17–24; content size 25
  const storm = doc(p(t("Błysk. "), t("Grzmot", comment("K1", "autor")), t(".")), p(t("Deszcz.")));

  it("makes the second half a new scene right after, with the plan, the links and the comments anchored there", async () => {
    const { chapter, scenes } = await chapterOf([storm, doc(p(t("Potem.")))]);
    const [burza, potem] = scenes as [string, string];
    await updateNode(burza, { title: "Burza", summary: "Noc nad jeziorem." });
    await updateScenePlan(burza, { goal: "przetrwać", status: "szkic", pov: "Ola", timeLabel: "noc", chronoKey: 4 });
    await host.exec([
      insertLink("L1", burza, "POSTAC", "scena-postac", "świadek"),
      insertLink("L2", burza, "WATEK", "scena-watek"),
      insertLink("L3", burza, "BEAT", "scena-punkt"),
      insertComment("K1", burza),
      insertMessage("M1", "comment:K1", "Czy to nie za słabe?", 500),
      insertMessage("M2", "comment:K1", "Może.", 600),
    ]);
    await reloadNovel();
    const nonce = getState().reloadNonce;
    setState({ view: "plan" });

    const created = await splitScene(burza, 11);

    expect(childrenOf(getState().nodes, chapter).map((n) => n.id)).toEqual([burza, created, potem]);
    expect(getState().nodes[created]).toMatchObject({ title: "Burza — ciąg dalszy", summary: "Noc nad jeziorem.", kind: "scene" });
    expect(getState().scenes[created]).toMatchObject({ goal: "przetrwać", status: "szkic", pov: "Ola", timeLabel: "noc", chronoKey: null });
    expect(await storedDoc(burza)).toEqual(doc(p(t("Błysk. "), t("Grz", comment("K1", "autor")))));
    const [copy] = await host.query("SELECT id, scene_id, body FROM ai_comment WHERE id <> 'K1'");
    expect(copy).toMatchObject({ scene_id: created, body: "Mocniej." });
    expect(await storedDoc(created)).toEqual(doc(p(t("mot", comment(String(copy!.id), "autor")), t(".")), p(t("Deszcz."))));
    expect(await host.query("SELECT scene_id FROM ai_comment WHERE id = 'K1'")).toEqual([{ scene_id: burza }]);
    expect(await host.query("SELECT content, at FROM ai_message WHERE thread_id = ? ORDER BY at", [`comment:${copy!.id}`])).toEqual([
      { content: "Czy to nie za słabe?", at: 500 },
      { content: "Może.", at: 600 },
    ]);
    expect(await linksOf(created)).toEqual([
      { to_id: "BEAT", type: "scena-punkt", attrs: "{}" },
      { to_id: "POSTAC", type: "scena-postac", attrs: '{"label":"świadek"}' },
      { to_id: "WATEK", type: "scena-watek", attrs: "{}" },
    ]);
    expect(await revisions(burza)).toEqual([{ reason: "przed-podzialem", words: 3, doc: JSON.stringify(storm) }]);
    expect(await revisions(created)).toEqual([]);
    expect(getState().stats[created]).toMatchObject({ words: 2 });
    expect(getState()).toMatchObject({ selectedId: created, view: "tekst", reloadNonce: nonce + 1 });
  });

  it("leaves the second half of an untitled scene untitled", async () => {
    const { scenes } = await chapterOf([storm]);
    const created = await splitScene(scenes[0]!, 17);
    expect(getState().nodes[created]!.title).toBe("");
    expect(await storedDoc(created)).toEqual(doc(p(t("Deszcz."))));
  });

  it.each([
    { where: "before the first block", at: 0, message: CARET_OUTSIDE },
    { where: "after the last block", at: 25, message: CARET_OUTSIDE },
    { where: "at the very start of the text", at: 1, message: TEXT_ON_BOTH_SIDES },
    { where: "at the very end of the text", at: 24, message: TEXT_ON_BOTH_SIDES },
  ])("refuses a caret $where and writes nothing", async ({ at, message }) => {
    const { scenes } = await chapterOf([storm]);
    const before = await snapshot();
    expect(await rejection(splitScene(scenes[0]!, at))).toBe(message);
    expect(await snapshot()).toEqual(before);
  });

  it("refuses a caret after the last word when only empty paragraphs follow", async () => {
    const { scenes } = await chapterOf([doc(p(t("Koniec.")), p(), p())]);
    expect(await rejection(splitScene(scenes[0]!, 8))).toBe(TEXT_ON_BOTH_SIDES);
    expect(await revisions(scenes[0]!)).toEqual([]);
  });

  it("refuses a scene without stored text", async () => {
    const { scenes } = await chapterOf([null]);
    expect(await rejection(splitScene(scenes[0]!, 1))).toBe(SCENE_EMPTY);
  });
});

describe("merging with the next scene", () => {
  it("appends the next text, copies its links, comments and discussions, and trashes it", async () => {
    const first = doc(p(t("Wieczór.")));
    const second = doc(p(t("Noc ", bold), t("zapadła", comment("K2", "autor"))), p(t("Cisza.")));
    const { scenes } = await chapterOf([first, second, doc(p(t("Ranek.")))]);
    const [wieczor, noc, ranek] = scenes as [string, string, string];
    await host.exec([
      insertLink("L1", wieczor, "POSTAC", "scena-postac", "główna"),
      insertLink("L2", noc, "POSTAC", "scena-postac", "inna"),
      insertLink("L3", noc, "MIEJSCE", "scena-miejsce", "dom"),
      insertComment("K2", noc),
      insertMessage("M1", "comment:K2", "Za szybko zapada.", 700),
    ]);
    await reloadNovel();

    await mergeWithNext(wieczor);

    const [copy] = await host.query("SELECT id FROM ai_comment WHERE scene_id = ?", [wieczor]);
    const copyId = String(copy!.id);
    expect(await storedDoc(wieczor)).toEqual(
      doc(p(t("Wieczór.")), p(t("Noc ", bold), t("zapadła", comment(copyId, "autor"))), p(t("Cisza."))),
    );
    expect(getState().nodes[noc]!.deletedAt).not.toBeNull();
    expect(childrenOf(getState().nodes, getState().nodes[wieczor]!.parentId).map((n) => n.id)).toEqual([wieczor, ranek]);
    expect(await revisions(wieczor)).toEqual([{ reason: "przed-polaczeniem", words: 1, doc: JSON.stringify(first) }]);
    expect(await revisions(noc)).toEqual([{ reason: "przed-polaczeniem", words: 3, doc: JSON.stringify(second) }]);
    expect(await linksOf(wieczor)).toEqual([
      { to_id: "MIEJSCE", type: "scena-miejsce", attrs: '{"label":"dom"}' },
      { to_id: "POSTAC", type: "scena-postac", attrs: '{"label":"główna"}' },
    ]);
    expect(getState()).toMatchObject({ selectedId: wieczor, view: "tekst" });

    // The discussion lives on under the copy once the trashed scene is gone for good.
    await purgeNode(noc);
    expect(await host.query("SELECT content, at FROM ai_message WHERE thread_id = ?", [`comment:${copyId}`])).toEqual([
      { content: "Za szybko zapada.", at: 700 },
    ]);
    expect(await host.query("SELECT count(*) AS n FROM ai_message WHERE thread_id = 'comment:K2'")).toEqual([{ n: 0 }]);
  });

  it.each([
    { name: "a scene follows in the next chapter", nextChapter: true, end: "following" },
    { name: "the merged-away scene was the last of the book", nextChapter: false, end: null },
  ])("re-points canon facts bound to the merged-away scene when $name", async ({ nextChapter, end }) => {
    const { scenes } = await chapterOf([doc(p(t("Raz."))), doc(p(t("Dwa.")))]);
    const [one, two] = scenes as [string, string];
    let following: string | null = null;
    if (nextChapter) {
      const chapter2 = await createNode("chapter", null);
      following = await createNode("scene", chapter2);
    }
    const fact = (id: string, source: string | null, from: string | null, to: string | null) => ({
      sql: "INSERT INTO canon_fact (id, text, source_scene, valid_from, valid_to, created_at) VALUES (?, 'fakt', ?, ?, ?, 1)",
      params: [id, source, from, to],
    });
    await host.exec([fact("F1", two, two, null), fact("F2", one, one, two), fact("F3", null, null, one)]);
    await reloadNovel();

    await mergeWithNext(one);

    expect(await host.query("SELECT id, source_scene, valid_from, valid_to FROM canon_fact ORDER BY id")).toEqual([
      { id: "F1", source_scene: one, valid_from: one, valid_to: null },
      { id: "F2", source_scene: one, valid_from: one, valid_to: end === null ? null : following },
      { id: "F3", source_scene: null, valid_from: null, valid_to: one },
    ]);
    expect(getState().canon.F1).toMatchObject({ sourceScene: one, validFrom: one });
  });

  it("takes the next scene that is not in the trash, and counts a missing text as empty", async () => {
    const { scenes } = await chapterOf([null, doc(p(t("Skreślona."))), doc(p(t("Następna.")))]);
    const [empty, trashed, next] = scenes as [string, string, string];
    await trashNode(trashed);
    await mergeWithNext(empty);
    expect(await storedDoc(empty)).toEqual(doc(p(), p(t("Następna."))));
    expect(await revisions(empty)).toEqual([{ reason: "przed-polaczeniem", words: 0, doc: JSON.stringify(doc(p())) }]);
    expect(getState().nodes[next]!.deletedAt).not.toBeNull();
    expect(getState().nodes[trashed]!.deletedAt).not.toBeNull();
  });

  it("refuses the last scene of a chapter even when the next chapter has scenes, and writes nothing", async () => {
    const { scenes } = await chapterOf([doc(p(t("Ostatnia.")))]);
    const chapter2 = await createNode("chapter", null);
    await createNode("scene", chapter2);
    const before = await snapshot();
    expect(await rejection(mergeWithNext(scenes[0]!))).toBe(NO_NEXT_SCENE);
    expect(await snapshot()).toEqual(before);
  });
});

describe("a batch that fails", () => {
  it.each([
    { op: "split", table: "ai_message", run: (scenes: string[]) => splitScene(scenes[0]!, 11) },
    { op: "merge", table: "node", run: (scenes: string[]) => mergeWithNext(scenes[0]!) },
  ])("leaves the project and the state as they were ($op)", async ({ table, run }) => {
    const first = doc(p(t("Błysk. "), t("Grzmot", comment("K1", "autor")), t(".")), p(t("Deszcz.")));
    const { scenes } = await chapterOf([first, doc(p(t("Dalej"), t(" i dalej.", comment("K2"))))]);
    await host.exec([
      insertComment("K1", scenes[0]!),
      insertComment("K2", scenes[1]!),
      insertMessage("M1", "comment:K1", "?", 1),
      insertMessage("M2", "comment:K2", "?", 1),
      insertLink("L1", scenes[0]!, "POSTAC", "scena-postac"),
      insertLink("L2", scenes[1]!, "MIEJSCE", "scena-miejsce"),
    ]);
    // The last statement of each batch touches this table: everything before it must be undone.
    await host.script(
      `CREATE TRIGGER stop_batch BEFORE ${table === "node" ? "UPDATE" : "INSERT"} ON ${table} BEGIN SELECT RAISE(ABORT, 'przerwane'); END;`,
    );
    await reloadNovel();
    const before = await snapshot();
    const state = getState();

    expect(await rejection(run(scenes))).toContain("przerwane");
    expect(await snapshot()).toEqual(before);
    expect(getState().nodes).toBe(state.nodes);
    expect(getState().reloadNonce).toBe(state.reloadNonce);
  });
});
