import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import type { DocJSON } from "../doc/doc";
import { BrokenDocError } from "../doc/stored_doc";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { getState } from "./app_state";
import { onPlainTextChanged } from "./plain_text_changes";
import { discardPendingSaves } from "./save_queue";
import { saveSceneText } from "./scene_text";
import { createNovel } from "./session";
import { updateScenePlan } from "./tree_ops";
import {
  createVariant,
  deleteVariant,
  listVariants,
  loadVariantDoc,
  makeVariantCurrent,
  renameVariant,
  saveVariantText,
} from "./variants";
import { useTestHost } from "../test/harness";

useTestHost();

const T0 = new Date(2026, 4, 4, 9, 0, 0).getTime();
const T1 = T0 + 3_600_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  discardPendingSaves();
  vi.useRealTimers();
});

const textDoc = (text: string): DocJSON => doc(p(t(text)));

/** A new novel's scene with the given current text, saved at T0. */
async function sceneWithText(text: string | null): Promise<string> {
  await createNovel("Warianty");
  const id = getState().selectedId!;
  if (text !== null) await saveSceneText(id, textDoc(text), text, countText(text));
  return id;
}

async function variantRow(id: string): Promise<Record<string, unknown> | undefined> {
  const [row] = await host.query("SELECT scene_id, name, doc, words, sort_key, created_at, updated_at FROM scene_variant WHERE id = ?", [id]);
  return row ? { ...row, doc: JSON.parse(String(row.doc)) as DocJSON } : undefined;
}

const revisions = async (sceneId: string) =>
  (await host.query("SELECT reason, words, created_at, doc FROM scene_revision WHERE scene_id = ? ORDER BY created_at, rowid", [sceneId])).map(
    (r) => ({ reason: r.reason, words: r.words, at: r.created_at, doc: JSON.parse(String(r.doc)) as DocJSON }),
  );

describe("alternative versions", () => {
  it("are added after the others, empty unless given a text, listed in order, renamed and saved", async () => {
    const scene = await sceneWithText("Obecny tekst.");
    const first = await createVariant(scene, "Wersja B");
    vi.setSystemTime(T0 + 5);
    const second = await createVariant(scene, "Wersja C", textDoc("Inne otwarcie sceny."), 3);

    expect(await variantRow(first)).toMatchObject({
      scene_id: scene,
      name: "Wersja B",
      doc: { type: "doc", content: [{ type: "paragraph" }] },
      words: 0,
      sort_key: "a0",
      created_at: T0,
      updated_at: T0,
    });
    expect(await variantRow(second)).toMatchObject({ doc: textDoc("Inne otwarcie sceny."), words: 3, created_at: T0 + 5, updated_at: T0 + 5 });
    expect(await listVariants(scene)).toEqual([
      { id: first, name: "Wersja B", words: 0, sortKey: "a0" },
      { id: second, name: "Wersja C", words: 3, sortKey: expect.stringMatching(/^a/) },
    ]);
    expect((await listVariants(scene))[1]!.sortKey > "a0").toBe(true);

    await renameVariant(first, "Ucieczka nocą");
    vi.setSystemTime(T1);
    await saveVariantText(first, textDoc("Nocą uciekli."), 2);
    expect(await variantRow(first)).toMatchObject({ name: "Ucieczka nocą", doc: textDoc("Nocą uciekli."), words: 2, created_at: T0, updated_at: T1 });
    expect(await loadVariantDoc(first)).toEqual(textDoc("Nocą uciekli."));
    // The current text is none of their business.
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [scene])).toEqual([{ plain: "Obecny tekst." }]);
  });

  it("read as nothing when gone, and refuse to open a stored text that is not a document", async () => {
    const scene = await sceneWithText(null);
    expect(await loadVariantDoc("01NIEMA")).toBeNull();
    const id = await createVariant(scene, "Wersja B");
    await host.exec([{ sql: "UPDATE scene_variant SET doc = ? WHERE id = ?", params: ['{"type":"doc","content":[{"type":"wideo"}]}', id] }]);
    await expect(loadVariantDoc(id)).rejects.toBeInstanceOf(BrokenDocError);
  });

  it("go to the scene's history when deleted, in one step; a version already gone changes nothing", async () => {
    const scene = await sceneWithText("Obecny tekst.");
    const id = await createVariant(scene, "Wersja B", textDoc("Tekst do historii."), 3);
    const before = await revisions(scene);
    vi.setSystemTime(T1);

    expect(await deleteVariant(id)).toBe(true);
    expect(await variantRow(id)).toBeUndefined();
    expect((await revisions(scene)).slice(before.length)).toEqual([
      { reason: "usunieta-wersja", words: 3, at: T1, doc: textDoc("Tekst do historii.") },
    ]);

    expect(await deleteVariant(id)).toBe(false);
    expect(await revisions(scene)).toHaveLength(before.length + 1);
  });
});

describe("making a version current", () => {
  it("swaps the texts and names in one batch, keeps the old text as a revision, and leaves the day's words and the node's time alone", async () => {
    const scene = await sceneWithText("Stary tekst.");
    const id = await createVariant(scene, "Wersja B", textDoc("Nowy, dłuższy tekst sceny."), 4);
    const sortKey = (await variantRow(id))!.sort_key;
    const log = await host.query("SELECT day, words FROM writing_log ORDER BY day");
    const nodeTime = await host.query("SELECT updated_at FROM node WHERE id = ?", [scene]);
    const before = await revisions(scene);
    const nonce = getState().reloadNonce;
    const told: string[][] = [];
    const stop = onPlainTextChanged((ids) => told.push([...ids]));
    vi.setSystemTime(T1);

    try {
      expect(await makeVariantCurrent(scene, id)).toBe(true);
    } finally {
      stop();
    }

    expect(await host.query("SELECT doc, plain, words, chars, updated_at FROM scene_text WHERE scene_id = ?", [scene])).toEqual([
      { doc: JSON.stringify(textDoc("Nowy, dłuższy tekst sceny.")), plain: "Nowy, dłuższy tekst sceny.", words: 4, chars: 26, updated_at: T1 },
    ]);
    expect(await variantRow(id)).toMatchObject({ name: "Wersja A", doc: textDoc("Stary tekst."), words: 2, sort_key: sortKey, updated_at: T1 });
    expect(await host.query("SELECT variant_name FROM scene WHERE node_id = ?", [scene])).toEqual([{ variant_name: "Wersja B" }]);
    expect((await revisions(scene)).slice(before.length)).toEqual([
      { reason: "przed-zmiana-wersji", words: 2, at: T1, doc: textDoc("Stary tekst.") },
    ]);
    expect(await host.query("SELECT day, words FROM writing_log ORDER BY day")).toEqual(log);
    expect(await host.query("SELECT updated_at FROM node WHERE id = ?", [scene])).toEqual(nodeTime);

    const state = getState();
    expect(state.stats[scene]).toEqual({ words: 4, chars: 26 });
    expect(state.scenes[scene]!.variantName).toBe("Wersja B");
    expect(state.reloadNonce).toBe(nonce + 1);
    expect(told).toEqual([[scene]]);
  });

  it("gives the current version's own name to the version it becomes, and swaps back", async () => {
    const scene = await sceneWithText("Pierwszy.");
    await updateScenePlan(scene, { variantName: "Dzień" });
    const id = await createVariant(scene, "Noc", textDoc("Drugi."), 1);

    await makeVariantCurrent(scene, id);
    expect(await listVariants(scene)).toEqual([expect.objectContaining({ id, name: "Dzień", words: 1 })]);
    await makeVariantCurrent(scene, id);

    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [scene])).toEqual([{ plain: "Pierwszy." }]);
    expect(await variantRow(id)).toMatchObject({ name: "Noc", doc: textDoc("Drugi.") });
    expect(getState().scenes[scene]!.variantName).toBe("Dzień");
  });

  it("of a scene without text leaves an empty version behind", async () => {
    const scene = await sceneWithText(null);
    const id = await createVariant(scene, "Wersja B", textDoc("Jedyny tekst."), 2);
    await makeVariantCurrent(scene, id);
    expect(await variantRow(id)).toMatchObject({ name: "Wersja A", doc: { type: "doc", content: [{ type: "paragraph" }] }, words: 0 });
    expect(await revisions(scene)).toEqual([{ reason: "przed-zmiana-wersji", words: 0, at: T0, doc: { type: "doc", content: [{ type: "paragraph" }] } }]);
    expect(getState().stats[scene]).toEqual({ words: 2, chars: 13 });
  });

  const spoilers: Array<[string, (id: string) => Promise<unknown>, boolean]> = [
    ["a version deleted meanwhile", (id) => deleteVariant(id), false],
    [
      "a version whose stored text is not a document",
      (id) => host.exec([{ sql: "UPDATE scene_variant SET doc = '{\"type\":\"doc\",\"content\":[{\"type\":\"wideo\"}]}' WHERE id = ?", params: [id] }]),
      true,
    ],
  ];
  it.each(spoilers)("changes nothing for %s", async (_, spoil, fails) => {
    const scene = await sceneWithText("Zostaje.");
    const id = await createVariant(scene, "Wersja B", textDoc("Nie wejdzie."), 2);
    await spoil(id);
    const revisionsBefore = await revisions(scene);
    const state = getState();

    const swapped = makeVariantCurrent(scene, id);
    if (fails) await expect(swapped).rejects.toBeInstanceOf(BrokenDocError);
    else expect(await swapped).toBe(false);

    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [scene])).toEqual([{ plain: "Zostaje." }]);
    expect(await host.query("SELECT variant_name FROM scene WHERE node_id = ?", [scene])).toEqual([{ variant_name: "" }]);
    expect(await revisions(scene)).toEqual(revisionsBefore);
    expect(getState()).toBe(state);
  });
});
