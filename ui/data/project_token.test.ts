import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { restoreBackup } from "../shell/backups";
import { getState } from "./app_state";
import { projectToken } from "./project_token";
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
});
