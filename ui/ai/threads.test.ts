import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getState } from "../data/app_state";
import { createNovel } from "../data/session";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { purgeNode } from "../data/tree_ops";
import { deleteComment, storeComments } from "./comments_store";
import { appendMessage, appendPair, chatThread, clearThread, commentThread, loadThread } from "./threads";

useTestHost();

const T0 = new Date(2026, 4, 4, 10, 0, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
});

async function commentOfNewScene(): Promise<{ sceneId: string; commentId: string }> {
  await createNovel("Rozmowy");
  const sceneId = getState().selectedId!;
  await storeComments(sceneId, [{ quote: "x", category: "styl", comment: "y" }], null);
  return { sceneId, commentId: Object.keys(getState().comments)[0]! };
}

describe("threads", () => {
  it("keeps the order of messages written within one millisecond, times strictly rising", async () => {
    const { commentId } = await commentOfNewScene();
    const thread = commentThread(commentId);
    await appendPair(thread, "pierwsze pytanie", "pierwsza odpowiedź");
    await appendPair(thread, "drugie pytanie", "druga odpowiedź");
    await appendMessage(thread, "user", "trzecie");

    const messages = await loadThread(thread);
    expect(messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "pierwsze pytanie"],
      ["assistant", "pierwsza odpowiedź"],
      ["user", "drugie pytanie"],
      ["assistant", "druga odpowiedź"],
      ["user", "trzecie"],
    ]);
    const times = messages.map((m) => m.at);
    expect(times[0]).toBeGreaterThanOrEqual(T0);
    for (let i = 1; i < times.length; i++) expect(times[i]).toBe(times[i - 1]! + 1);

    // The clock going on leaves no gap to fill: the next message takes the current time.
    vi.setSystemTime(T0 + 60_000);
    const [later] = (await appendPair(thread, "potem", "tak"))!;
    expect(later!.at).toBe(T0 + 60_000);
  });

  type Ids = { sceneId: string; commentId: string };
  it.each([
    ["a deleted comment", (ids: Ids) => commentThread(ids.commentId), (ids: Ids) => deleteComment(ids.commentId, null)],
    ["a purged scene", (ids: Ids) => chatThread(ids.sceneId), (ids: Ids) => purgeNode(ids.sceneId)],
  ])("writes nothing to the thread of %s", async (_name, threadOf, remove) => {
    const ids = await commentOfNewScene();
    const thread = threadOf(ids);
    expect(await appendPair(thread, "pytanie", "odpowiedź")).toHaveLength(2);
    await remove(ids);
    expect(await appendPair(thread, "pytanie", "odpowiedź")).toBeNull();
    expect(await host.query("SELECT count(*) AS n FROM ai_message")).toEqual([{ n: 0 }]);
  });

  it("clears one thread and leaves the others", async () => {
    const { sceneId, commentId } = await commentOfNewScene();
    await appendPair(chatThread(sceneId), "a", "b");
    await appendPair(commentThread(commentId), "c", "d");
    await clearThread(chatThread(sceneId));
    expect(await loadThread(chatThread(sceneId))).toEqual([]);
    expect((await loadThread(commentThread(commentId))).map((m) => m.content)).toEqual(["c", "d"]);
  });
});
