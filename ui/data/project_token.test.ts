import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { restoreBackup } from "../shell/backups";
import { getState } from "./app_state";
import { onProjectChange, projectToken } from "./project_token";
import { closeNovel, createNovel, openNovel, removeNovel } from "./session";
import { useTestHost } from "../test/harness";

useTestHost();

describe("the project token", () => {
  it("is null without a project and changes with every opening of the same file", async () => {
    expect(projectToken()).toBeNull();
    await createNovel("Powieść");
    const path = getState().project!.path;
    const created = projectToken();
    expect(created).toContain(path);
    await closeNovel();
    expect(projectToken()).toBeNull();
    await openNovel(path);
    const reopened = projectToken();
    expect(reopened).not.toBeNull();
    expect(reopened).not.toBe(created);
    const copy = await host.backupNow("recznie");
    await restoreBackup(copy);
    expect(getState().project?.path).toBe(path);
    expect(projectToken()).not.toBe(reopened);
    const restored = projectToken();
    expect(projectToken()).toBe(restored);
    await removeNovel();
    expect(projectToken()).toBeNull();
  });

  it("tells its listeners of every opening, creation, close, restore and removal, until they stop listening", async () => {
    const seen: Array<string | null> = [];
    const stop = onProjectChange(() => seen.push(projectToken()));
    const counted = async (action: () => Promise<unknown>): Promise<number> => {
      const before = seen.length;
      await action();
      return seen.length - before;
    };

    expect(await counted(() => createNovel("Powieść"))).toBeGreaterThan(0);
    const path = getState().project!.path;
    expect(await counted(() => closeNovel())).toBeGreaterThan(0);
    expect(await counted(() => openNovel(path))).toBeGreaterThan(0);
    const copy = await host.backupNow("recznie");
    expect(await counted(() => restoreBackup(copy))).toBeGreaterThan(0);
    // A listener already sees the new token, so work it stops cannot mistake the old project for the current one.
    expect(seen[seen.length - 1]).toBe(projectToken());
    stop();
    expect(await counted(() => removeNovel())).toBe(0);
  });
});
