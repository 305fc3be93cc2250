import { afterEach, describe, expect, it } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel, renameNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { host } from "../host/api";
import { rejection, useTestHost } from "../test/harness";
import { backupByHand, backupTime, reasonLabel, restoreBackup, sizeLabel } from "./backups";

useTestHost();
afterEach(() => discardPendingSaves());

describe("how a copy is shown", () => {
  it.each([
    ["otwarcie", "przy otwarciu"],
    ["zamkniecie", "przy zamknięciu"],
    ["co-30-min", "automatyczna (co 30 min)"],
    ["recznie", "ręczna"],
    ["awaryjny-20-min", "plik awaryjny (co 20 minut)"],
    ["przed-przywroceniem", "przed przywróceniem kopii"],
    ["przed-migracja-3", "przed-migracja-3"],
    ["", ""],
  ])("reason %s reads %s", (reason, label) => {
    expect(reasonLabel(reason)).toBe(label);
  });

  it.each([
    ["2024-03-05_14-07-09-123456789", new Date(2024, 2, 5, 14, 7, 9).toLocaleString("pl-PL")],
    ["2024-03-05_14-07-09", new Date(2024, 2, 5, 14, 7, 9).toLocaleString("pl-PL")],
    ["2024-03-05 14-07-09", "2024-03-05 14-07-09"],
    ["2024-03-05_14-07", "2024-03-05_14-07"],
    ["", ""],
  ])("time %j", (created, shown) => {
    expect(backupTime(created)).toBe(shown);
  });

  it("writes the time in Polish", () => {
    expect(backupTime("2024-03-05_14-07-09-1")).toMatch(/^5\.03\.2024, 14:07:09$/);
  });

  it.each([
    [0, "0 KB"],
    [511, "0 KB"],
    [512, "1 KB"],
    [1536, "2 KB"],
    [102_400, "100 KB"],
  ])("%i bytes: %s", (bytes, label) => {
    expect(sizeLabel(bytes)).toBe(label);
  });
});

describe("backups by hand and restoring", () => {
  it("writes pending saves before the copy is taken", async () => {
    await createNovel("Przed");
    scheduleSave("title", () => renameNovel("Po zmianie"), 60_000);
    const path = await backupByHand();
    expect(path).toMatch(/__recznie\.kalamo$/);
    await renameNovel("Jeszcze później");
    await restoreBackup(path);
    expect(getState().project!.name).toBe("Po zmianie");
  });

  it("restores a copy, keeps the present state as a copy first, reloads and makes editors reload", async () => {
    await createNovel("Stan A");
    const scene = getState().selectedId!;
    const copy = await backupByHand();
    const later = await createNode("scene", getState().nodes[scene]!.parentId);
    await renameNovel("Stan B");
    selectNode(later);
    const nonce = getState().reloadNonce;

    await restoreBackup(copy);
    expect(getState().project!.name).toBe("Stan A");
    expect(getState().nodes[later]).toBeUndefined();
    expect(getState().selectedId).toBeNull(); // the selected scene did not exist then
    expect(getState().reloadNonce).toBe(nonce + 1);

    const records = await host.listBackups(getState().project!.path);
    const before = records.find((r) => r.reason === "przed-przywroceniem")!;
    expect(before).toBeDefined();
    selectNode(scene);
    await restoreBackup(before.path);
    expect(getState().project!.name).toBe("Stan B");
    expect(getState().selectedId).toBe(scene); // it still exists, so it stays
  });

  it("a restore that fails changes nothing", async () => {
    await createNovel("Cały");
    const nonce = getState().reloadNonce;
    expect(await rejection(restoreBackup("/nie/ma/takiej/kopii.kalamo"))).not.toBe("");
    expect(getState().project!.name).toBe("Cały");
    expect(getState().reloadNonce).toBe(nonce);
  });
});
