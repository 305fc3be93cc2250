import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { DEFAULT_PREFS, prefsStore } from "../data/prefs";
import { saveSceneText } from "../data/scene_text";
import { doc, p, t } from "../doc/test_docs";
import { countText } from "../doc/text_measures";
import { reportError } from "../data/errors";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel, renameNovel } from "../data/session";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { leaveNovel, realCloseSteps, windowCloseFlow, type CloseSteps } from "./close_flow";
import type { NextTimeAnswer } from "./work_session_hooks";

const testHost = useTestHost();
afterEach(() => {
  discardPendingSaves();
  prefsStore.setState({ ...DEFAULT_PREFS }, true);
});

/** Schedules the scene's text as the editor does, written only after a long pause unless flushed. */
function typeLater(sceneId: string, text: string) {
  scheduleSave(`scene:${sceneId}`, () => saveSceneText(sceneId, doc(p(t(text))), text, countText(text)), 60_000);
}

const storedPlain = (sceneId: string) => host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [sceneId]);

/** Steps that record their order; each may be held open or made to fail. */
function recordingSteps(answer: NextTimeAnswer = "close") {
  const log: string[] = [];
  const gates: Partial<Record<keyof CloseSteps, Promise<void>>> = {};
  const failing = new Set<string>();
  const step = (name: keyof CloseSteps) => async () => {
    log.push(name);
    await gates[name];
    if (failing.has(name)) throw `${name} nie powiódł się`;
  };
  const steps: CloseSteps = {
    ask: async () => {
      log.push("ask");
      await gates.ask;
      return answer;
    },
    flush: step("flush"),
    sessionWrites: step("sessionWrites"),
    closeProject: step("closeProject"),
    destroy: step("destroy"),
    report: (e) => log.push(`report: ${String(e)}`),
  };
  return { log, gates, failing, steps };
}

describe("the window-close flow", () => {
  it("asks, writes pending saves, waits for the session write, closes the project, then the window", async () => {
    const { log, steps } = recordingSteps();
    await windowCloseFlow(steps)();
    expect(log).toEqual(["ask", "flush", "sessionWrites", "closeProject", "destroy"]);
  });

  it("ignores a second request while one is under way", async () => {
    const { log, gates, steps } = recordingSteps();
    let open: () => void = () => undefined;
    gates.closeProject = new Promise((r) => (open = r));
    const flow = windowCloseFlow(steps);
    const first = flow();
    await flow();
    open();
    await first;
    expect(log.filter((s) => s === "ask")).toHaveLength(1);
  });

  it("after “Wróć do pisania” the window stays, and a later request starts again", async () => {
    const { log, steps } = recordingSteps("back");
    const flow = windowCloseFlow(steps);
    await flow();
    expect(log).toEqual(["ask"]);
    await flow();
    expect(log).toEqual(["ask", "ask"]);
  });

  it.each(["flush", "sessionWrites", "closeProject"] as const)("a failing %s is shown, the window stays, and the close can be asked again", async (failing) => {
    const { log, failing: fail, steps } = recordingSteps();
    fail.add(failing);
    const flow = windowCloseFlow(steps);
    await flow();
    expect(log).toContain(`report: ${failing} nie powiódł się`);
    expect(log).not.toContain("destroy");
    fail.clear();
    log.length = 0;
    await flow();
    expect(log).toEqual(["ask", "flush", "sessionWrites", "closeProject", "destroy"]);
  });
});

describe("closing the window on the real host", () => {
  it("writes pending saves and takes the closing backup before the window goes", async () => {
    await createNovel("Przed zamknięciem");
    const path = getState().project!.path;
    scheduleSave("title", () => renameNovel("Ostatnie zdanie"), 60_000);
    let destroyed = false;
    await windowCloseFlow({ ...realCloseSteps, destroy: async () => void (destroyed = true) })();
    expect(destroyed).toBe(true);
    const stem = basename(path, ".kalamo");
    expect(readdirSync(join(testHost().dataDir, "kopie", stem))).toEqual([expect.stringMatching(/__zamkniecie\.kalamo$/)]);
    const listed = await host.listProjects();
    expect(listed.map((p) => p.name)).toEqual(["Ostatnie zdanie"]);
  });

  it("keeps the window and the project open when the closing backup cannot be written", async () => {
    await createNovel("Bez kopii");
    // A file where the backups folder belongs: the copy cannot be made.
    const kopie = join(testHost().dataDir, "kopie");
    rmSync(kopie, { recursive: true, force: true });
    writeFileSync(kopie, "");
    let destroyed = false;
    await windowCloseFlow({ ...realCloseSteps, destroy: async () => void (destroyed = true), report: reportError })();
    expect(destroyed).toBe(false);
    expect(getState().saveError).not.toBeNull();
    expect(await host.query("SELECT value FROM meta WHERE key = 'name'")).toEqual([{ value: "Bez kopii" }]);
    // Once the folder can be made again, a new request closes.
    rmSync(kopie);
    mkdirSync(kopie);
    await windowCloseFlow({ ...realCloseSteps, destroy: async () => void (destroyed = true) })();
    expect(destroyed).toBe(true);
  });
});

describe("leaving a novel and closing with pending writes", () => {
  it("“Zamknij powieść” writes the save still waiting for its pause before the project closes", async () => {
    prefsStore.setState({ askPlanOnClose: false });
    await createNovel("Wyjście do listy");
    const path = getState().project!.path;
    const sceneId = getState().selectedId!;
    typeLater(sceneId, "Ostatnie zdanie przed wyjściem.");

    await leaveNovel();

    expect(getState().project).toBeNull();
    await host.openProject(path);
    expect(await storedPlain(sceneId)).toEqual([{ plain: "Ostatnie zdanie przed wyjściem." }]);
    await host.closeProject();
  });

  it("a save the disk refuses while closing keeps the window and the project open, and the text reaches the file once it can", async () => {
    prefsStore.setState({ askPlanOnClose: false });
    await createNovel("Pełny dysk");
    const path = getState().project!.path;
    const sceneId = getState().selectedId!;
    // The file may not grow by a page: the next write that needs one fails as on a full disk.
    const [{ page_count }] = (await host.query("PRAGMA page_count")) as [{ page_count: number }];
    await host.query(`PRAGMA max_page_count = ${page_count}`);
    const text = "Długie zdanie, które się nie zmieści. ".repeat(400);
    typeLater(sceneId, text);
    let destroyed = false;
    const steps = { ...realCloseSteps, destroy: async () => void (destroyed = true), report: reportError };

    await windowCloseFlow(steps)();

    expect(destroyed).toBe(false);
    expect(getState().project).not.toBeNull();
    expect(getState().saveError).not.toBeNull();
    expect(await storedPlain(sceneId)).toEqual([]);
    await host.query("PRAGMA max_page_count = 1073741823");
    await windowCloseFlow(steps)();
    expect(destroyed).toBe(true);
    await host.openProject(path);
    expect(await storedPlain(sceneId)).toEqual([{ plain: text }]);
    await host.closeProject();
  });
});
