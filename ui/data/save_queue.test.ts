import { afterEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import { reportError } from "./errors";
import {
  bannerText,
  discardPendingSaves,
  flushAll,
  flushSave,
  isSavePending,
  RETRY_DELAY,
  scheduleDocSave,
  scheduleSave,
  subscribePending,
} from "./save_queue";
import { createNovel } from "./session";
import { rejection, useTestHost } from "../test/harness";

useTestHost();

afterEach(() => {
  discardPendingSaves();
  vi.useRealTimers();
});

/** A project with a table the jobs write into, one row per finished job. */
async function projectWithLog(): Promise<void> {
  await createNovel("Kolejka");
  await host.exec([{ sql: "CREATE TABLE job_log (n INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT)" }]);
}

async function logged(): Promise<string[]> {
  return (await host.query("SELECT what FROM job_log ORDER BY n")).map((r) => String(r.what));
}

/** A job that records its start in memory, writes its row through the host, and records its end. */
function job(what: string, events: string[]): () => Promise<void> {
  return async () => {
    events.push(`start ${what}`);
    // A real round trip to the host that takes a while, so an overlap would show.
    await host.query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) SELECT count(*) FROM c");
    await host.exec([{ sql: "INSERT INTO job_log (what) VALUES (?)", params: [what] }]);
    events.push(`end ${what}`);
  };
}

describe("save queue", () => {
  it("runs jobs of all keys one after another, in the order they are flushed", async () => {
    await projectWithLog();
    const events: string[] = [];
    scheduleSave("field:a", job("a", events));
    scheduleSave("field:b", job("b", events));
    scheduleSave("scene-1", job("c", events));
    expect(getState().saveStatus).toBe("saving");
    expect(isSavePending()).toBe(true);
    expect(isSavePending("field:b")).toBe(true);

    await Promise.all([flushSave("field:b"), flushSave("scene-1"), flushSave("field:a")]);
    expect(events).toEqual(["start b", "end b", "start c", "end c", "start a", "end a"]);
    expect(await logged()).toEqual(["b", "c", "a"]);
    expect(isSavePending()).toBe(false);
    expect(getState().saveStatus).toBe("saved");
  });

  it("keeps only the last job scheduled for a key, and a replaced waiting job does nothing", async () => {
    await projectWithLog();
    const events: string[] = [];
    scheduleSave("field:a", job("old", events));
    scheduleSave("field:a", job("new", events));
    await flushSave("field:a");
    expect(await logged()).toEqual(["new"]);

    // A job already on the chain when its key gets a newer job is skipped.
    scheduleSave("field:x", job("slow", events));
    scheduleSave("field:y", job("queued", events));
    const first = flushSave("field:x");
    const second = flushSave("field:y");
    scheduleSave("field:y", job("replacement", events));
    await Promise.all([first, second]);
    expect(await logged()).toEqual(["new", "slow"]);
    expect(isSavePending("field:y")).toBe(true);
    await flushAll();
    expect(await logged()).toEqual(["new", "slow", "replacement"]);
  });

  it("writes two quick document changes as one save of the later state, 700 ms after the last", async () => {
    await projectWithLog();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let state = "pierwsza";
    const saved: string[] = [];
    const save = async (doc: string, plain: string) => {
      saved.push(`${doc}/${plain}`);
      await host.exec([{ sql: "INSERT INTO job_log (what) VALUES (?)", params: [doc] }]);
    };
    scheduleDocSave("scene-1", () => state, () => state.toUpperCase(), save);
    await vi.advanceTimersByTimeAsync(400);
    state = "druga";
    scheduleDocSave("scene-1", () => state, () => state.toUpperCase(), save);
    await vi.advanceTimersByTimeAsync(699);
    expect(saved).toEqual([]);
    state = "druga i trzecia"; // taken when the job runs, not when it was scheduled
    await vi.advanceTimersByTimeAsync(1);
    await flushSave("scene-1");
    expect(saved).toEqual(["druga i trzecia/DRUGA I TRZECIA"]);
    expect(await logged()).toEqual(["druga i trzecia"]);
  });

  it("flushAll waits for jobs that jobs schedule, and flushSave of an idle key waits for the chain", async () => {
    await projectWithLog();
    const events: string[] = [];
    scheduleSave("field:a", async () => {
      await job("a", events)();
      scheduleSave("field:later", job("later", events), 60_000);
    });
    scheduleSave("field:b", job("b", events));
    const running = flushSave("field:b");
    await flushSave("field:nothing");
    expect(events).toEqual(["start b", "end b"]);
    await running;
    await flushAll();
    expect(await logged()).toEqual(["b", "a", "later"]);
    expect(isSavePending()).toBe(false);
  });

  it("reports a failed save, keeps it pending and retries it every 5 s until it succeeds", async () => {
    await projectWithLog();
    const path = getState().project!.path;
    await host.closeProject();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let attempts = 0;
    scheduleSave("scene-1", async () => {
      attempts++;
      await host.exec([{ sql: "INSERT INTO job_log (what) VALUES ('tekst')" }]);
    });

    const failure = await rejection(flushSave("scene-1"));
    expect(failure).toBe("Żaden projekt nie jest otwarty");
    expect(getState()).toMatchObject({ saveStatus: "error", saveError: failure });
    expect(isSavePending("scene-1")).toBe(true);
    expect(bannerText(getState().saveError!)).toBe(
      "Nie udało się ukończyć operacji: Żaden projekt nie jest otwarty. Zmiany czekają na zapis; program spróbuje ponownie. Nie zamykaj aplikacji, dopóki zapis się nie powiedzie.",
    );

    await vi.advanceTimersByTimeAsync(RETRY_DELAY);
    await flushSave("field:none"); // the retry's turn on the chain
    expect(attempts).toBe(2);
    expect(getState().saveStatus).toBe("error");

    await host.openProject(path);
    await vi.advanceTimersByTimeAsync(RETRY_DELAY - 1);
    expect(attempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await flushSave("field:none");
    expect(attempts).toBe(3);
    expect(await logged()).toEqual(["tekst"]);
    expect(getState()).toMatchObject({ saveStatus: "saved", saveError: null });
    expect(isSavePending()).toBe(false);
    expect(bannerText("x")).toBe("Nie udało się ukończyć operacji: x. Spróbuj ponowić operację.");
  });

  it.each([
    ["Dysk jest pełny", "Nie udało się ukończyć operacji: Dysk jest pełny. Spróbuj ponowić operację."],
    ["Plik docelowy nie został zmieniony.", "Nie udało się ukończyć operacji: Plik docelowy nie został zmieniony. Spróbuj ponowić operację."],
  ])("the banner ends %j with one full stop", (message, banner) => {
    expect(bannerText(message, false)).toBe(banner);
  });

  it("a successful save clears only an error that a save set", async () => {
    await projectWithLog();
    const path = getState().project!.path;
    reportError("Nie udało się zrobić kopii awaryjnej");
    scheduleSave("field:a", job("a", []));
    await flushSave("field:a");
    expect(getState().saveError).toBe("Nie udało się zrobić kopii awaryjnej");
    expect(getState().saveStatus).toBe("saved");

    // A save's own error goes away with the next success...
    await host.closeProject();
    scheduleSave("field:b", job("b", []));
    await rejection(flushSave("field:b"));
    expect(getState().saveError).toBe("Żaden projekt nie jest otwarty");
    await host.openProject(path);
    await flushAll();
    expect(getState()).toMatchObject({ saveStatus: "saved", saveError: null });

    // ...but not when something else failed after it.
    await host.closeProject();
    scheduleSave("field:c", job("c", []));
    await rejection(flushSave("field:c"));
    setState({ saveError: "Kopia zapasowa nie powstała" });
    await host.openProject(path);
    await flushAll();
    expect(getState().saveError).toBe("Kopia zapasowa nie powstała");
  });

  it("flushAll rejects with the first failure and leaves the failed job pending", async () => {
    await projectWithLog();
    scheduleSave("field:a", job("a", []));
    scheduleSave("field:bad", async () => {
      await host.exec([{ sql: "INSERT INTO no_such_table VALUES (1)" }]);
    });
    scheduleSave("field:c", job("c", []));
    const failure = await rejection(flushAll());
    expect(failure).toContain("no such table: no_such_table");
    expect(await logged()).toEqual(["a", "c"]);
    expect(isSavePending("field:bad")).toBe(true);
    expect(isSavePending("field:a")).toBe(false);
  });

  it("tells subscribers when the queue starts and stops being pending", async () => {
    await projectWithLog();
    const seen: boolean[] = [];
    const stop = subscribePending(() => seen.push(isSavePending()));
    scheduleSave("field:a", job("a", []));
    scheduleSave("field:b", job("b", []));
    await flushAll();
    stop();
    scheduleSave("field:c", job("c", []));
    expect(seen).toEqual([true, false]);
  });
});
