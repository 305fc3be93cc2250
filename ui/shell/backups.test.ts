import { afterEach, describe, expect, it } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { discardPendingSaves, scheduleSave } from "../data/save_queue";
import { createNovel, renameNovel } from "../data/session";
import { newId } from "../data/ids";
import { migrationStep, SCHEMA_VERSION } from "../data/migrations";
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

  it("refuses a copy from a newer schema and changes nothing", async () => {
    await createNovel("Obecna");
    await host.script(`PRAGMA user_version = ${SCHEMA_VERSION + 1}`);
    const newer = await backupByHand();
    await host.script(`PRAGMA user_version = ${SCHEMA_VERSION}`);
    await renameNovel("Obecna po zmianie");
    const nonce = getState().reloadNonce;

    expect(await rejection(restoreBackup(newer))).toBe(
      `Ta kopia została zapisana nowszą wersją Kalamo (schemat ${SCHEMA_VERSION + 1}). Zaktualizuj aplikację, zanim ją przywrócisz. Bieżący projekt nie został zmieniony.`,
    );
    expect(getState().reloadNonce).toBe(nonce);
    const [name] = await host.query<{ value: string }>("SELECT value FROM meta WHERE key = 'name'");
    expect(name!.value).toBe("Obecna po zmianie");
    const copies = await host.listBackups(getState().project!.path);
    expect(copies.some((c) => c.reason === "przed-przywroceniem")).toBe(false);
  });

  it("restores a copy from an older schema and migrates it as on opening", async () => {
    // A copy of a project that has only the first schema step.
    await host.openProject(await host.newProjectPath(newId()));
    await host.script(migrationStep(1));
    await host.exec([{ sql: "INSERT INTO meta (key, value) VALUES ('name', 'Starsza')" }]);
    const older = await host.backupNow("recznie");
    await createNovel("Nowsza");

    await restoreBackup(older);
    expect(getState().project!.name).toBe("Starsza");
    const [version] = await host.query<{ user_version: number }>("PRAGMA user_version");
    expect(version!.user_version).toBe(SCHEMA_VERSION);
    const copies = await host.listBackups(getState().project!.path);
    expect(copies.map((c) => c.reason)).toEqual(expect.arrayContaining(["przed-przywroceniem", "przed-migracja-1"]));
  });
});
