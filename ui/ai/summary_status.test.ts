import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "../data/app_state";
import { createCard } from "../data/cards";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import type { DocJSON } from "../doc/doc";
import { doc, mention, p, t } from "../doc/test_docs";
import { plainText } from "../doc/doc_text";
import { countText } from "../doc/text_measures";
import { useTestHost } from "../test/harness";
import { staleScenes, summaryState, summaryStatus, type StoredSummary } from "./summary_status";
import { textHash } from "./text_hash";

useTestHost();

const stored = (text: string): StoredSummary => ({ summary: "Streszczenie.", sourceHash: textHash(text), updatedAt: 1 });

describe("summaryState", () => {
  it.each([
    ["unchanged text", "Mira weszła do sali.", stored("Mira weszła do sali."), "fresh"],
    ["one character changed", "Mira weszła do sali!", stored("Mira weszła do sali."), "stale"],
    ["no row", "Mira weszła do sali.", undefined, "missing"],
    ["empty text", "", undefined, "blank"],
    ["blank text with an old row", " \n\n ", stored("Dawny tekst."), "blank"],
  ])("%s → %s", (_name, text, row, expected) => {
    expect(summaryState(text, row)).toBe(expected);
  });
});

/** A new novel with `count` scenes in one chapter; their ids in reading order. */
async function novelWithScenes(count: number): Promise<string[]> {
  await createNovel("Historia");
  const ids = [getState().selectedId!];
  const parent = getState().nodes[ids[0]!]!.parentId;
  while (ids.length < count) ids.push(await createNode("scene", parent, ids[ids.length - 1]));
  return ids;
}

async function write(sceneId: string, d: DocJSON): Promise<void> {
  const plain = plainText(d, getState().entities);
  await saveSceneText(sceneId, d, plain, countText(plain));
}

async function summarise(sceneId: string, hash: string): Promise<void> {
  await host.exec([
    { sql: "INSERT OR REPLACE INTO scene_summary (scene_id, summary, source_hash, updated_at) VALUES (?, ?, ?, ?)", params: [sceneId, "S.", hash, 5] },
  ]);
}

describe("summaryStatus", () => {
  it("finds missing and stale summaries in reading order, skipping blank scenes and keeping fresh ones", async () => {
    const [s1, s2, s3, s4, s5] = await novelWithScenes(5);
    await write(s1!, doc(p(t("Żółw"))));
    await write(s2!, doc(p(t("Druga scena."))));
    await write(s3!, doc(p(t("Trzecia scena."))));
    await write(s4!, doc(p(t("   "))));
    await write(s5!, doc(p(t("Piąta."))));
    await summarise(s1!, "2c8e7954:4");
    await summarise(s3!, textHash("Trzecia scena"));
    await summarise("01GONE0000000000000000000", "811c9dc5:0");

    const status = await summaryStatus();
    expect(status.stale).toEqual([s2, s3, s5]);
    expect(status.texts.get(s1!)).toBe("Żółw");
    expect(status.texts.get(s4!)).toBe("   ");
    expect(status.summaries.get(s1!)).toEqual({ summary: "S.", sourceHash: "2c8e7954:4", updatedAt: 5 });
    expect(status.summaries.has("01GONE0000000000000000000")).toBe(true);
    expect(staleScenes(status)).toEqual([
      { id: s2, number: 2, text: "Druga scena." },
      { id: s3, number: 3, text: "Trzecia scena." },
      { id: s5, number: 5, text: "Piąta." },
    ]);
  });

  it("reads scenes without text as blank and a scene in the trash not at all", async () => {
    const [s1, s2, s3] = await novelWithScenes(3);
    await write(s3!, doc(p(t("Ostatnia."))));
    const node = getState().nodes[s2!]!;
    setState({ nodes: { ...getState().nodes, [s2!]: { ...node, deletedAt: 1 } } });
    const status = await summaryStatus();
    expect([...status.texts.keys()]).toEqual([s1, s3]);
    expect(status.texts.get(s1!)).toBe("");
    expect(staleScenes(status)).toEqual([{ id: s3, number: 2, text: "Ostatnia." }]);
  });

  it("hashes mentions by the card's current name, so renaming a card makes the scene stale", async () => {
    const [s1] = await novelWithScenes(1);
    const mira = await createCard("postac", null, "Mira");
    await write(s1!, doc(p(mention(mira), t(" weszła do sali."))));
    await summarise(s1!, textHash("Mira weszła do sali."));
    expect((await summaryStatus()).stale).toEqual([]);

    const card = getState().entities[mira]!;
    setState({ entities: { ...getState().entities, [mira]: { ...card, name: "Mirela" } } });
    const status = await summaryStatus();
    expect(status.stale).toEqual([s1]);
    expect(status.texts.get(s1!)).toBe("Mirela weszła do sali.");
  });

  it("takes the stored plain text of a document the editor cannot read", async () => {
    const [s1, s2] = await novelWithScenes(2);
    await write(s2!, doc(p(t("Czytelna."))));
    await host.exec([
      {
        sql: "INSERT OR REPLACE INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, 2, 10, 1)",
        params: [s1!, '{"type":"doc","content":[{"type":"obcy"}]}', "Zapisany tekst."],
      },
    ]);
    const status = await summaryStatus();
    expect(status.texts.get(s1!)).toBe("Zapisany tekst.");
    expect(status.stale).toEqual([s1, s2]);
  });
});
