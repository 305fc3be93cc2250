import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { host } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { comment, doc, mention, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { getState, setState } from "./app_state";
import {
  BACKUP_FAILED,
  NOTHING_TO_UNDO,
  STALE_TEXT,
  applyReplace,
  canUndoReplace,
  forgetLastReplace,
  previewReplace,
  undoLastReplace,
} from "./replace_text";
import { discardPendingSaves } from "./save_queue";
import { saveSceneText } from "./scene_text";
import { closeNovel, createNovel } from "./session";
import { createNode } from "./tree_ops";
import { rejection, useTestHost } from "../test/harness";
import { plainText } from "../doc/doc_text";
import { checkedDoc } from "../doc/doc";

const current = useTestHost();

afterEach(() => {
  discardPendingSaves();
  forgetLastReplace();
});

const KOT = { query: "kot", replacement: "pies", wholeWord: true, caseSensitive: false };

async function save(sceneId: string, d: DocJSON): Promise<void> {
  const plain = plainText(checkedDoc(d));
  await saveSceneText(sceneId, d, plain, countText(plain));
}

/** A novel with three scenes holding "kot" five times, and a fourth without text. */
async function novel(): Promise<string[]> {
  await createNovel("Zamiany");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId;
  const second = await createNode("scene", chapter, first);
  const third = await createNode("scene", chapter, second);
  const empty = await createNode("scene", chapter, third);
  await save(first, doc(p(t("Kot, kotłownia, kot."))));
  await save(second, doc(p(t("kot i kot "), mention("c1", "Kot"))));
  await save(third, doc(p(t("kot"))));
  return [first, second, third, empty];
}

async function storedDocs(ids: readonly string[]): Promise<string[]> {
  const out: string[] = [];
  for (const id of ids) {
    const rows = await host.query("SELECT doc FROM scene_text WHERE scene_id = ?", [id]);
    out.push(rows.length ? String(rows[0]!.doc) : "");
  }
  return out;
}

const plainOf = async (id: string) => String((await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [id]))[0]?.plain);
const reasons = async () => (await host.query("SELECT reason FROM scene_revision WHERE reason <> 'auto' ORDER BY created_at, rowid")).map((r) => r.reason);

describe("replacing across scenes", () => {
  it("previews in the given order, applies after a backup, and undoes", async () => {
    const ids = await novel();
    const preview = await previewReplace(ids, KOT);
    expect(preview.items.map((i) => [i.sceneId, i.count])).toEqual([
      [ids[0], 2],
      [ids[1], 2],
      [ids[2], 1],
    ]);
    expect(preview.items[0]!.excerpt).toBe("【Kot → pies】, kotłownia, kot.");
    const before = await storedDocs(ids);

    await applyReplace(preview.items, false);
    expect(await plainOf(ids[0]!)).toBe("pies, kotłownia, pies.");
    expect(await plainOf(ids[1]!)).toBe("pies i pies Kot");
    expect(await reasons()).toEqual(["przed-zamiana", "przed-zamiana", "przed-zamiana"]);
    const [kept] = await host.query("SELECT doc FROM scene_revision WHERE scene_id = ? AND reason = 'przed-zamiana'", [ids[0]!]);
    expect(kept!.doc).toBe(before[0]);
    const backups = await host.listBackups(getState().project!.path);
    expect(backups.map((b) => b.reason)).toContain("przed-zamiana");
    expect(canUndoReplace()).toBe(true);
    expect(getState().view).toBe("tekst");

    await undoLastReplace();
    expect(await storedDocs(ids)).toEqual(before);
    expect((await reasons()).slice(3)).toEqual(["cofniecie-zamiany", "cofniecie-zamiany", "cofniecie-zamiany"]);
    expect(canUndoReplace()).toBe(false);
    expect(await rejection(undoLastReplace())).toBe(NOTHING_TO_UNDO);
  });

  it("refuses when a text changed since the preview, but not for anchors alone", async () => {
    const ids = await novel();
    const preview = await previewReplace(ids, KOT);
    await save(ids[2]!, doc(p(t("kot", comment("K1", "autor")))));
    await applyReplace(preview.items, false);
    expect(await plainOf(ids[2]!)).toBe("pies");

    // Typing in a replaced scene makes the undo refuse, writing nothing.
    await save(ids[0]!, doc(p(t("pies, kotłownia, pies. Dalej."))));
    const written = await storedDocs(ids);
    expect(await rejection(undoLastReplace())).toBe(STALE_TEXT);
    expect(await storedDocs(ids)).toEqual(written);
  });

  it("refuses a scene sent to the trash since the preview", async () => {
    const ids = await novel();
    const preview = await previewReplace(ids, KOT);
    await host.exec([{ sql: "UPDATE node SET deleted_at = 1 WHERE id = ?", params: [ids[1]!] }]);
    const before = await storedDocs(ids);
    expect(await rejection(applyReplace(preview.items, false))).toBe(STALE_TEXT);
    expect(await storedDocs(ids)).toEqual(before);
  });

  it("skips and names a stored text that cannot be read, and never writes it", async () => {
    const ids = await novel();
    const broken = '{"type":"doc","content":[{"type":"tabela"}]}';
    await host.exec([{ sql: "UPDATE scene_text SET doc = ?, plain = ? WHERE scene_id = ?", params: [broken, "kot", ids[2]!] }]);
    const preview = await previewReplace(ids, KOT);
    expect(preview.items.map((i) => i.sceneId)).toEqual([ids[0], ids[1]]);
    expect(preview.unreadable).toEqual([{ sceneId: ids[2], detail: "nieznany rodzaj fragmentu „tabela”" }]);
    await applyReplace(preview.items, false);
    expect(await storedDocs([ids[2]!])).toEqual([broken]);
  });

  it.each([
    [
      "a batch failing at the second scene",
      async () =>
        host.exec([
          {
            sql:
              "CREATE TEMP TRIGGER refuse_second BEFORE UPDATE ON scene_text WHEN OLD.scene_id = (SELECT id FROM node WHERE title = 'drugi') " +
              "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END",
          },
        ]),
      "dysk pełny",
    ],
    [
      "a backup that cannot be written",
      async () => {
        // The copies' folder of the project is a file now: nothing can be written in it, not even by root.
        const folder = join(current().dataDir, "kopie", basename(getState().project!.path).replace(/\.kalamo$/, ""));
        rmSync(folder, { recursive: true, force: true });
        mkdirSync(dirname(folder), { recursive: true });
        writeFileSync(folder, "nie katalog");
      },
      BACKUP_FAILED,
    ],
  ])("leaves every text as it was after %s", async (_name, breakIt, message) => {
    const ids = await novel();
    await host.exec([{ sql: "UPDATE node SET title = 'drugi' WHERE id = ?", params: [ids[1]!] }]);
    const preview = await previewReplace(ids, KOT);
    const before = await storedDocs(ids);
    const revisions = await reasons();
    await breakIt();
    const failure = await rejection(applyReplace(preview.items, false));
    expect(failure).toContain(message);
    expect(await storedDocs(ids)).toEqual(before);
    expect(await reasons()).toEqual(revisions);
    expect(canUndoReplace()).toBe(false);
  });

  it("forgets the replacement for another project", async () => {
    const ids = await novel();
    await applyReplace((await previewReplace(ids, KOT)).items, false);
    expect(canUndoReplace()).toBe(true);
    await closeNovel();
    await createNovel("Inna");
    expect(canUndoReplace()).toBe(false);
    expect(await rejection(undoLastReplace())).toBe(NOTHING_TO_UNDO);
  });

  it("selects the selected scene, else the first replaced", async () => {
    const ids = await novel();
    setState({ selectedId: null });
    await applyReplace((await previewReplace([ids[1]!, ids[2]!], KOT)).items, false);
    expect(getState().selectedId).toBe(ids[1]);
  });
});
