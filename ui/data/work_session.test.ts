import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { comment, doc, p, t } from "../doc/test_docs";
import type { DocJSON } from "../doc/doc";
import { countText } from "../doc/text_measures";
import { getState } from "./app_state";
import { saveSceneText } from "./scene_text";
import { closeNovel, createNovel, openNovel } from "./session";
import { createNode } from "./tree_ops";
import {
  currentSession,
  forgetCurrentSession,
  isLongBreak,
  recentSessions,
  recordSessionActivity,
  sessionWritesDone,
  setAiRecap,
  setNextPlan,
  type WorkSession,
} from "./work_session";
import { useTestHost } from "../test/harness";

useTestHost();

const at = (h: number, m = 0) => new Date(2026, 4, 12, h, m).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(at(9));
});
afterEach(() => vi.useRealTimers());

async function newScene(): Promise<string> {
  await createNovel("Sesje");
  return getState().selectedId!;
}

async function save(sceneId: string, content: DocJSON, time: number): Promise<void> {
  vi.setSystemTime(time);
  const plain = (content.content ?? []).map((para) => (para.content ?? []).map((n) => n.text ?? "").join("")).join("\n\n");
  await saveSceneText(sceneId, content, plain, countText(plain));
  await sessionWritesDone();
}

const rows = () =>
  host.query("SELECT id, started_at, ended_at, words, scenes, next_plan, ai_recap FROM work_session ORDER BY started_at");

describe("work sessions", () => {
  it("continues a session after 1 h 30 min away and starts a new one after 2 h 1 min", async () => {
    const id = await newScene();
    await save(id, doc(p(t("raz dwa trzy"))), at(10));
    await save(id, doc(p(t("raz dwa trzy cztery pięć"))), at(11, 30));
    await save(id, doc(p(t("raz"))), at(13, 31));
    const stored = await rows();
    expect(stored.map((r) => [r.started_at, r.ended_at, r.words, JSON.parse(String(r.scenes))])).toEqual([
      [at(10), at(11, 30), 5, { [id]: 5 }],
      [at(13, 31), at(13, 31), -4, { [id]: -4 }],
    ]);
    expect(currentSession()).toMatchObject({ id: stored[1]!.id, words: -4 });
  });

  it("picks up the stored session after the novel is opened again within two hours, but not later", async () => {
    const id = await newScene();
    const path = getState().project!.path;
    await save(id, doc(p(t("jeden dwa"))), at(10));
    await closeNovel();
    expect(currentSession()).toBeNull();
    await openNovel(path);
    await save(id, doc(p(t("jeden dwa trzy"))), at(12));
    expect((await rows()).map((r) => [r.started_at, r.ended_at, r.words])).toEqual([[at(10), at(12), 3]]);
    forgetCurrentSession();
    await save(id, doc(p(t("jeden dwa trzy cztery"))), at(14, 0) + 1);
    expect(await rows()).toHaveLength(2);
  });

  it("adds a save without a word change as the scene with 0, and keeps scenes apart", async () => {
    const first = await newScene();
    const second = await createNode("scene", getState().nodes[first]!.parentId!, first);
    await save(first, doc(p(t("Ala ma kota"))), at(10));
    await save(second, doc(p(t("Ola"))), at(10, 5));
    await save(second, doc(p(t("Ela"))), at(10, 6));
    const [row] = await rows();
    expect(JSON.parse(String(row!.scenes))).toEqual({ [first]: 3, [second]: 1 });
    expect(row!.words).toBe(4);
  });

  it("leaves the note and the recap written meanwhile alone when the session grows", async () => {
    const id = await newScene();
    await save(id, doc(p(t("raz"))), at(10));
    const sessionId = currentSession()!.id;
    await setNextPlan(sessionId, "dokończyć pościg");
    await setAiRecap(sessionId, "Mira uciekła.");
    await save(id, doc(p(t("raz dwa"))), at(10, 10));
    expect(await rows()).toMatchObject([{ ended_at: at(10, 10), words: 2, next_plan: "dokończyć pościg", ai_recap: "Mira uciekła." }]);
    expect(currentSession()).toMatchObject({ nextPlan: "dokończyć pościg", aiRecap: "Mira uciekła." });
  });

  it("writes a burst of activity as one row with every change, and a note set before the first write lands", async () => {
    const id = await newScene();
    vi.setSystemTime(at(10));
    const execs = vi.spyOn(host, "exec");
    const bursts = [1, 2, 3, 4].map((i) => recordSessionActivity(id, i, at(10, i)));
    const note = (async () => {
      await bursts[0];
      await setNextPlan(currentSession()!.id, "plan");
    })();
    await Promise.all([...bursts, note, sessionWritesDone()]);
    await sessionWritesDone();
    const upserts = execs.mock.calls.filter(([batch]) => batch.some((s) => s.sql.startsWith("INSERT INTO work_session")));
    execs.mockRestore();
    expect(upserts).toHaveLength(1);
    expect(await rows()).toMatchObject([{ ended_at: at(10, 4), words: 10, next_plan: "plan" }]);
  });

  it("logs a failed write with its prefix and goes on with the next activity", async () => {
    const id = await newScene();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const once = vi.spyOn(host, "exec").mockImplementationOnce(async () => {
      throw "dysk pełny";
    });
    await recordSessionActivity(id, 5, at(10));
    await sessionWritesDone();
    expect(errors).toHaveBeenCalledWith("Sesja pracy:", "dysk pełny");
    once.mockRestore();
    errors.mockRestore();
    await recordSessionActivity(id, 1, at(10, 1));
    await sessionWritesDone();
    expect(await rows()).toMatchObject([{ words: 6 }]);
  });

  it("does not count a save that only clears or adds comment anchors", async () => {
    const id = await newScene();
    await save(id, doc(p(t("Szli "), t("przez", comment("c1")), t(" las."))), at(8));
    await host.exec([{ sql: "DELETE FROM work_session" }]);
    forgetCurrentSession();
    await save(id, doc(p(t("Szli przez las."))), at(12));
    await save(id, doc(p(t("Szli "), t("przez las", comment("c2", "autor")), t("."))), at(12, 1));
    expect(await rows()).toEqual([]);
    await save(id, doc(p(t("Szli "), t("przez las", { type: "bold" }), t("."))), at(12, 2));
    expect(await rows()).toHaveLength(1);
  });

  it("reads the newest sessions first and tells a long break at three hours", async () => {
    await newScene();
    const session = (id: string, end: number): WorkSession => ({ id, startedAt: end - 60_000, endedAt: end, words: 1, scenes: { x: 1 }, nextPlan: "", aiRecap: "" });
    await host.exec(
      [session("A", at(8)), session("B", at(11)), session("C", at(9))].map((s) => ({
        sql: "INSERT INTO work_session (id, started_at, ended_at, words, scenes) VALUES (?, ?, ?, ?, ?)",
        params: [s.id, s.startedAt, s.endedAt, s.words, JSON.stringify(s.scenes)],
      })),
    );
    const [newest, ...others] = await recentSessions();
    expect([newest!.id, ...others.map((s) => s.id)]).toEqual(["B", "C", "A"]);
    expect(newest).toEqual(session("B", at(11)));
    expect((await recentSessions(1)).map((s) => s.id)).toEqual(["B"]);
    expect(isLongBreak(newest, at(13, 59))).toBe(false);
    expect(isLongBreak(newest, at(14))).toBe(true);
    expect(isLongBreak(null, at(20))).toBe(false);
  });
});
