import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { BrokenDocError } from "../doc/stored_doc";
import { doc, mention, p, t } from "../doc/test_docs";
import { getState, setState } from "./app_state";
import { discardPendingSaves, flushSave, isSavePending, scheduleSave } from "./save_queue";
import {
  listRevisions,
  loadRevisionDoc,
  loadSceneDoc,
  loadSceneDocs,
  reopenAsPlainText,
  restoreRevision,
  revisionLabel,
  saveSceneText,
  setSceneSaveReporter,
  snapshotRevision,
} from "./scene_text";
import { createNovel } from "./session";
import { countText, localDay } from "../doc/text_measures";
import { useTestHost } from "../test/harness";

useTestHost();

const T0 = new Date(2026, 2, 10, 12, 0, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  discardPendingSaves();
  setSceneSaveReporter(() => undefined);
  vi.useRealTimers();
});

/** A new novel; its one scene's id. */
async function newScene(): Promise<string> {
  await createNovel("Historia");
  return getState().selectedId!;
}

const words = (n: number, word = "słowo") => Array.from({ length: n }, () => word).join(" ");
const textDoc = (text: string): DocJSON => doc(p(t(text)));

/** Saves a one-paragraph text as the editor would, at the given time. */
async function save(sceneId: string, text: string, time: number): Promise<void> {
  vi.setSystemTime(time);
  await saveSceneText(sceneId, textDoc(text), text, countText(text));
}

async function revisions(sceneId: string) {
  return (await host.query("SELECT reason, words, created_at, doc FROM scene_revision WHERE scene_id = ? ORDER BY created_at, rowid", [sceneId])).map(
    (r) => ({ reason: r.reason, words: r.words, at: Number(r.created_at) - T0, doc: r.doc }),
  );
}

describe("scene save", () => {
  it("writes document, plain text, counts, node time and the day's words in one batch", async () => {
    const id = await newScene();
    setState({ todayWords: 5 });
    const calls: unknown[][] = [];
    setSceneSaveReporter((...args) => void calls.push(args));
    const d = doc(p(t("Ala ma kota.")), p(t("I psa.")));
    await saveSceneText(id, d, "Ala ma kota.\n\nI psa.", { words: 5, chars: 18 });

    const [row] = await host.query("SELECT doc, plain, words, chars, updated_at FROM scene_text WHERE scene_id = ?", [id]);
    expect(row).toEqual({ doc: JSON.stringify(d), plain: "Ala ma kota.\n\nI psa.", words: 5, chars: 18, updated_at: T0 });
    expect(await host.query("SELECT updated_at FROM node WHERE id = ?", [id])).toEqual([{ updated_at: T0 }]);
    expect(await host.query("SELECT day, words FROM writing_log")).toEqual([{ day: localDay(T0), words: 5 }]);
    expect(getState().stats[id]).toEqual({ words: 5, chars: 18 });
    expect(getState().todayWords).toBe(10);
    expect(calls).toEqual([[id, 5, T0]]);
    expect(await loadSceneDoc(id)).toEqual(d);
  });

  it("leaves the word log alone when the count does not change, and logs net words when it falls", async () => {
    const id = await newScene();
    await save(id, "raz dwa trzy", T0);
    await save(id, "raz dwa cztery", T0 + 1000);
    expect(await host.query("SELECT words FROM writing_log")).toEqual([{ words: 3 }]);
    expect(await host.query("SELECT plain, updated_at FROM scene_text")).toEqual([{ plain: "raz dwa cztery", updated_at: T0 + 1000 }]);
    expect(await host.query("SELECT updated_at FROM node WHERE id = ?", [id])).toEqual([{ updated_at: T0 + 1000 }]);
    await save(id, "raz", T0 + 2000);
    expect(await host.query("SELECT words FROM writing_log")).toEqual([{ words: 1 }]);
  });

  it("starts the day's figure again from the save's delta after midnight", async () => {
    const id = await newScene();
    const lateEvening = new Date(2026, 2, 10, 23, 59, 0).getTime();
    await save(id, words(40), lateEvening);
    expect(getState().todayWords).toBe(40);
    const nextMorning = new Date(2026, 2, 11, 0, 1, 0).getTime();
    await save(id, words(43), nextMorning);
    expect(getState().todayWords).toBe(3);
    expect(await host.query("SELECT day, words FROM writing_log ORDER BY day")).toEqual([
      { day: "2026-03-10", words: 40 },
      { day: "2026-03-11", words: 3 },
    ]);
  });

  it("keeps an automatic revision at the first save and then after more than ten minutes", async () => {
    const id = await newScene();
    await save(id, "jeden", 0 + T0);
    await save(id, "jeden dwa", T0 + 300_000);
    await save(id, "jeden dwa trzy", T0 + 600_000); // exactly ten minutes: not yet
    await save(id, "jeden dwa trzy cztery", T0 + 600_001);
    await save(id, "jeden dwa trzy cztery", T0 + 1_300_000); // same text as the newest revision
    expect((await revisions(id)).map(({ reason, words, at }) => [reason, words, at])).toEqual([
      ["auto", 1, 0],
      ["auto", 4, 600_001],
    ]);
  });

  it.each([
    { before: 100, after: 70, kept: false },
    { before: 100, after: 69, kept: true },
    { before: 49, after: 0, kept: false },
    { before: 50, after: 34, kept: true },
  ])("a save from $before to $after words keeps the old text before the deletion: $kept", async ({ before, after, kept }) => {
    const id = await newScene();
    await save(id, words(before), T0);
    await snapshotRevision(id, "recznie"); // the newest revision then equals the current text
    await save(id, words(before, "inne"), T0 + 1000);
    await save(id, words(after), T0 + 2000);
    const large = (await revisions(id)).filter((r) => r.reason === "przed-duzym-usunieciem");
    if (!kept) {
      expect(large).toEqual([]);
    } else {
      expect(large).toEqual([{ reason: "przed-duzym-usunieciem", words: before, at: 1999, doc: JSON.stringify(textDoc(words(before, "inne"))) }]);
    }
  });

  it("keeps no second copy before a large deletion when the newest revision already holds the text", async () => {
    const id = await newScene();
    await save(id, words(100), T0);
    await snapshotRevision(id, "recznie");
    await save(id, words(10), T0 + 1000);
    expect((await revisions(id)).map((r) => r.reason)).toEqual(["auto", "recznie"]);
  });

  it("lists revisions newest first, snapshots only scenes with text, and labels reasons", async () => {
    const id = await newScene();
    await snapshotRevision(id, "recznie");
    expect(await listRevisions(id)).toEqual([]);
    await save(id, "stary tekst", T0);
    vi.setSystemTime(T0 + 5);
    await snapshotRevision(id, "recznie");
    const list = await listRevisions(id);
    expect(list.map((r) => [r.reason, r.words, r.createdAt - T0])).toEqual([
      ["recznie", 2, 5],
      ["auto", 2, 0],
    ]);
    expect(await loadRevisionDoc(list[0]!.id)).toEqual(textDoc("stary tekst"));
    expect([revisionLabel("recznie"), revisionLabel("przed-zamiana"), revisionLabel("cos-nowego")]).toEqual([
      "zapamiętana ręcznie",
      "przed zamianą tekstu",
      "cos-nowego",
    ]);
  });

  it("restores a revision as a save, keeping the replaced text and writing the pending save first", async () => {
    const id = await newScene();
    await save(id, words(100, "pierwsza"), T0);
    const [first] = await listRevisions(id);
    await save(id, words(100, "druga"), T0 + 1000);
    vi.setSystemTime(T0 + 2000);
    // The editor still holds a change not yet written: it must not be lost.
    scheduleSave(id, () => saveSceneText(id, textDoc(words(100, "trzecia")), words(100, "trzecia"), countText(words(100, "trzecia"))), 700);
    const nonce = getState().reloadNonce;
    await restoreRevision(id, first!.id);

    expect(isSavePending(id)).toBe(false);
    expect(await loadSceneDoc(id)).toEqual(textDoc(words(100, "pierwsza")));
    const kept = await host.query("SELECT doc FROM scene_revision WHERE reason = 'przed-przywroceniem'");
    expect(kept).toEqual([{ doc: JSON.stringify(textDoc(words(100, "trzecia"))) }]);
    expect(getState().reloadNonce).toBe(nonce + 1);
    expect(getState().stats[id]?.words).toBe(100);
  });

  it("reads the plain text of a restored document with the cards' current names", async () => {
    const id = await newScene();
    vi.setSystemTime(T0);
    await saveSceneText(id, doc(p(t("Widzę "), mention("K1", "Stara"))), "Widzę Stara", { words: 2, chars: 11 });
    const [rev] = await listRevisions(id);
    setState({ entities: { K1: { id: "K1", kind: "postac", name: "Nowa Nazwa", values: {}, extra: [], templateId: null, tags: [], folder: "", sortKey: "a0", deletedAt: null } } });
    await restoreRevision(id, rev!.id);
    expect(await host.query("SELECT plain, words FROM scene_text")).toEqual([{ plain: "Widzę Nowa Nazwa", words: 3 }]);
  });

  it.each([
    ["not JSON", "{oops", "zapis nie jest poprawnym dokumentem JSON"],
    ["an unknown node type", JSON.stringify({ type: "doc", content: [{ type: "heading", content: [{ type: "text", text: "Tytuł" }] }] }), "nieznany rodzaj fragmentu „heading”"],
    ["an unknown mark type", JSON.stringify(doc(p({ type: "text", text: "x", marks: [{ type: "link" }] }))), "nieznany rodzaj wyróżnienia „link”"],
    ["broken content rules", JSON.stringify({ type: "doc", content: [{ type: "text", text: "luźny" }] }), "dokument nie pasuje do budowy tekstu sceny"],
  ])("refuses to read a stored document that is %s, keeping its text", async (_, stored, detail) => {
    const id = await newScene();
    await host.exec([
      { sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, 'stary tekst', 2, 11, 1)", params: [id, stored] },
    ]);
    const error = await loadSceneDoc(id).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BrokenDocError);
    expect(error).toMatchObject({ raw: stored, plain: "stary tekst", detail });
    expect(await host.query("SELECT doc FROM scene_text")).toEqual([{ doc: stored }]);
  });

  it("reads several scenes' documents at once, each as a document, nothing, or the unreadable text with its plain text", async () => {
    const id = await newScene();
    const { createNode } = await import("./tree_ops");
    const chapter = getState().nodes[id]!.parentId!;
    const [broken, empty] = [await createNode("scene", chapter), await createNode("scene", chapter)];
    await save(id, "dobry tekst", T0);
    await host.exec([{ sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, '{zły', 'stary tekst', 2, 11, 1)", params: [broken] }]);
    const docs = await loadSceneDocs([id, broken, empty]);
    expect(docs.get(id)).toEqual(textDoc("dobry tekst"));
    expect(docs.get(empty)).toBeNull();
    expect(docs.get(broken)).toBeInstanceOf(BrokenDocError);
    expect(docs.get(broken)).toMatchObject({ raw: "{zły", plain: "stary tekst" });
  });

  it("repairs an unreadable scene as its stored plain text, keeping the unreadable document in the history", async () => {
    const id = await newScene();
    const stored = JSON.stringify({ type: "doc", content: [{ type: "heading", content: [{ type: "text", text: "Tytuł" }] }] });
    const plain = "Pierwszy akapit.\nDruga linia.\n\nDrugi akapit.";
    await host.exec([{ sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, 6, 40, 1)", params: [id, stored, plain] }]);
    // A save still waiting for its pause goes first, so the repair works on what is really stored.
    let pendingRan = false;
    scheduleSave(id, async () => void (pendingRan = true), 60_000);
    const nonce = getState().reloadNonce;
    vi.setSystemTime(T0 + 5000);

    await reopenAsPlainText(id, plain);

    expect(pendingRan).toBe(true);
    expect(isSavePending(id)).toBe(false);
    expect(await host.query("SELECT doc, words FROM scene_revision WHERE scene_id = ? AND reason = 'przed-naprawa'", [id])).toEqual([{ doc: stored, words: 6 }]);
    expect(await loadSceneDoc(id)).toEqual(
      doc(p(t("Pierwszy akapit."), { type: "hardBreak" }, t("Druga linia.")), p(t("Drugi akapit."))),
    );
    const [row] = await host.query("SELECT plain, words, chars, updated_at FROM scene_text WHERE scene_id = ?", [id]);
    expect(row).toEqual({ plain: "Pierwszy akapit.\nDruga linia.\n\nDrugi akapit.", ...countText(plain), updated_at: T0 + 5000 });
    expect(getState().reloadNonce).toBe(nonce + 1);
  });

  it("loads nothing for a scene without text", async () => {
    const id = await newScene();
    expect(await loadSceneDoc(id)).toBeNull();
    await flushSave(id);
  });
});
