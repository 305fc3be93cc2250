import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { getState } from "../data/app_state";
import { discardPendingSaves } from "../data/save_queue";
import { closeNovel, createNovel } from "../data/session";
import { host } from "../host/api";
import type { OpenedFile } from "../host/opened_files";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { IMPORT_COPY_NO, IMPORT_COPY_TITLE, IMPORT_COPY_YES, importCopyQuestion } from "./import_copy";
import { openedFilesHandler, realOpenedFileSteps, type OpenedFileSteps } from "./opened_files";

const testHost = useTestHost();
afterEach(() => discardPendingSaves());

/** Steps that record what was done; the queue is what the host holds. */
function recordingSteps(options: { open?: string | null; agree?: boolean; stay?: boolean; failOpen?: string } = {}) {
  const log: string[] = [];
  const queue: OpenedFile[][] = [];
  let open = options.open ?? null;
  const steps: OpenedFileSteps = {
    take: async () => queue.shift() ?? [],
    openPath: () => open,
    leave: async () => {
      log.push("leave");
      if (options.stay) return false;
      open = null;
      return true;
    },
    open: async (path) => {
      log.push(`open ${path}`);
      if (options.failOpen) throw options.failOpen;
      open = path;
    },
    askImport: async (path) => {
      log.push(`ask ${path}`);
      return options.agree ?? false;
    },
    importAndOpen: async (path) => {
      log.push(`import ${path}`);
      open = "/dane/projekty/kopia.kalamo";
    },
    refuse: async (text) => void log.push(`refuse ${text}`),
  };
  return { steps, log, queue };
}

const inside = (path: string): OpenedFile => ({ path, inProjects: true });
const outside = (path: string): OpenedFile => ({ path, inProjects: false });

describe("files handed to the app from outside", () => {
  it.each([
    ["the open novel itself: only the raised window", { open: "/p/a.kalamo" }, inside("/p/a.kalamo"), []],
    ["a project, on the list: opened", {}, inside("/p/a.kalamo"), ["open /p/a.kalamo"]],
    ["a project, another novel open: left first", { open: "/p/b.kalamo" }, inside("/p/a.kalamo"), ["leave", "open /p/a.kalamo"]],
    ["a project, the author stays with the novel", { open: "/p/b.kalamo", stay: true }, inside("/p/a.kalamo"), ["leave"]],
    ["a project that does not open: refused", { failOpen: "zły plik" }, inside("/p/a.kalamo"), ["open /p/a.kalamo", "refuse zły plik"]],
    ["a file from elsewhere, declined: nothing left or copied", { open: "/p/b.kalamo" }, outside("/usb/x.kalamo"), ["ask /usb/x.kalamo"]],
    ["a file from elsewhere, agreed, on the list", { agree: true }, outside("/usb/x.kalamo"), ["ask /usb/x.kalamo", "import /usb/x.kalamo"]],
    [
      "a file from elsewhere, agreed, a novel open: asked before leaving",
      { open: "/p/b.kalamo", agree: true },
      outside("/usb/x.kalamo"),
      ["ask /usb/x.kalamo", "leave", "import /usb/x.kalamo"],
    ],
    ["even the open novel's own file, from elsewhere, is only copied", { open: "/usb/x.kalamo" }, outside("/usb/x.kalamo"), ["ask /usb/x.kalamo"]],
  ] as const)("%s", async (_title, options, file, expected) => {
    const { steps, log, queue } = recordingSteps(options);
    queue.push([file]);
    await openedFilesHandler(steps)();
    expect(log).toEqual(expected);
  });

  it("handles every file once and in order, those arriving meanwhile after the current ones", async () => {
    const { steps, log, queue } = recordingSteps({ agree: true });
    let answer!: () => void;
    const askImport = steps.askImport;
    steps.askImport = async (path) => {
      if (path === "/usb/1.kalamo") await new Promise<void>((r) => (answer = r));
      return askImport(path);
    };
    queue.push([outside("/usb/1.kalamo"), inside("/p/2.kalamo")]);
    const handler = openedFilesHandler(steps);
    const first = handler();
    await new Promise((r) => setTimeout(r, 0));
    // Nudged twice while the question waits: the host's queue is read once more, not twice at once.
    queue.push([inside("/p/3.kalamo")]);
    const second = handler();
    void handler();
    answer();
    await Promise.all([first, second]);
    expect(log).toEqual(["ask /usb/1.kalamo", "import /usb/1.kalamo", "leave", "open /p/2.kalamo", "leave", "open /p/3.kalamo"]);
    expect(queue).toEqual([]);
  });

  // A nudge is a call at any moment, however soon after the handler's last look at the host's queue.
  it.each([0, 1, 2, 3, 4, 5, 6, 7, 8])("a file nudged %i steps after the last look is still handled", async (stepsAfter) => {
    const { steps, log, queue } = recordingSteps();
    const handler = openedFilesHandler(steps);
    const take = steps.take;
    let late: Promise<void> | undefined;
    steps.take = async () => {
      const files = await take();
      if (!late) {
        let moment = Promise.resolve();
        for (let i = 0; i < stepsAfter; i++) moment = moment.then();
        late = moment.then(() => {
          queue.push([inside("/p/late.kalamo")]);
          return handler();
        });
      }
      return files;
    };
    await handler();
    await late;
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["open /p/late.kalamo"]);
    expect(queue).toEqual([]);
  });

  it("still takes a file nudged while a failure to take is being told", async () => {
    const { steps, log, queue } = recordingSteps();
    const handler = openedFilesHandler(steps);
    const take = steps.take;
    let failed = false;
    steps.take = async () => {
      if (!failed) {
        failed = true;
        throw "Brak połączenia z aplikacją Kalamo";
      }
      return take();
    };
    let told!: () => void;
    steps.refuse = async (text) => {
      log.push(`refuse ${text}`);
      await new Promise<void>((r) => (told = r));
    };
    const first = handler();
    await new Promise((r) => setTimeout(r, 0));
    queue.push([inside("/p/2.kalamo")]);
    const nudge = handler();
    told();
    await Promise.all([first, nudge]);
    expect(log).toEqual(["refuse Brak połączenia z aplikacją Kalamo", "open /p/2.kalamo"]);
  });

  it("takes a copy from elsewhere in through the real host and leaves the file itself alone", async () => {
    const platform = useFakePlatform();
    await createNovel("Z pendrive'a");
    const copy = await host.backupNow("recznie");
    await closeNovel();
    const source = join(testHost().dataDir, "pendrive.kalamo");
    copyFileSync(copy, source);
    const before = readFileSync(source);
    const { steps, queue } = recordingSteps();
    const real: OpenedFileSteps = { ...realOpenedFileSteps, take: steps.take };

    queue.push([outside(source)]);
    platform.answers.push(IMPORT_COPY_NO);
    await openedFilesHandler(real)();
    expect(platform.messages).toEqual([
      { text: importCopyQuestion(source), options: { title: IMPORT_COPY_TITLE, kind: "info", buttons: { yes: IMPORT_COPY_YES, no: IMPORT_COPY_NO } } },
    ]);
    expect(getState().project).toBeNull();
    expect((await host.listProjects()).length).toBe(1);

    queue.push([outside(source)]);
    platform.answers.push(IMPORT_COPY_YES);
    await openedFilesHandler(real)();
    expect(getState().project?.name).toBe("Z pendrive'a");
    expect(getState().project?.path).not.toBe(source);
    expect((await host.listProjects()).length).toBe(2);
    expect(readFileSync(source).equals(before)).toBe(true);
  });

  it("refuses a file that is not a project with the start screen's words, and imports nothing", async () => {
    const platform = useFakePlatform();
    const bogus = join(testHost().dataDir, "nie-projekt.kalamo");
    writeFileSync(bogus, "to nie jest baza danych, tylko zwykły tekst, dość długi ".repeat(20));
    const startScreenWords = await host.importProjectFile(bogus, "01HZZZZZZZZZZZZZZZZZZZZZZZ").then(
      () => "",
      (e: unknown) => String(e),
    );
    expect(startScreenWords).not.toBe("");
    const { steps, queue } = recordingSteps();
    queue.push([outside(bogus)]);
    platform.answers.push(IMPORT_COPY_YES);
    await openedFilesHandler({ ...realOpenedFileSteps, take: steps.take })();
    expect(platform.messages.map((m) => m.text)).toEqual([importCopyQuestion(bogus), startScreenWords]);
    expect(platform.messages[1]!.options).toEqual({ kind: "error", buttons: { ok: "OK" } });
    expect(await host.listProjects()).toEqual([]);
    expect(getState().project).toBeNull();
  });
});
