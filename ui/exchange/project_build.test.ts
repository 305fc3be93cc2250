import { readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { closeNovel, createNovel } from "../data/session";
import { rejection, useTestHost } from "../test/harness";
import { buildProject, PROJECT_OPEN_TEXT, type SqlStatement } from "./project_build";

const current = useTestHost();

function projectFiles(): string[] {
  const dir = join(current().dataDir, "projekty");
  try {
    return readdirSync(dir).sort();
  } catch {
    return [];
  }
}

const NODE = {
  sql: "INSERT INTO node (id, kind, sort_key, created_at, updated_at) VALUES ('n1', 'chapter', 'a0', 1, 1)",
};

describe("buildProject", () => {
  it("fills a hidden file and publishes it under its own name, closed and listed", async () => {
    const seen: { files: string[]; listed: number; columns: string[]; missing: string[] } = {
      files: [],
      listed: -1,
      columns: [],
      missing: [],
    };
    const path = await buildProject("Nowa", async (columnsOf) => {
      seen.files = projectFiles().filter((f) => !/-(wal|shm)$/.test(f));
      seen.listed = (await host.listProjects()).length;
      seen.columns = await columnsOf("node");
      seen.missing = await columnsOf("nie_ma");
      return [NODE];
    });

    expect(seen.files).toHaveLength(1);
    expect(seen.files[0]).toMatch(/^\.[0-9A-Z]{26}\.kalamo-nowy$/);
    expect(seen.listed).toBe(0);
    expect(seen.columns).toContain("parent_id");
    expect(seen.missing).toEqual([]);

    const stem = seen.files[0].slice(1, 27);
    expect(path).toBe(join(current().dataDir, "projekty", `${stem}.kalamo`));
    expect(projectFiles()).toEqual([`${stem}.kalamo`]);
    expect(readdirSync(current().dataDir)).not.toContain("kopie");
    expect(await rejection(host.query("SELECT 1"))).toBe("Żaden projekt nie jest otwarty");
    expect(await host.listProjects()).toMatchObject([{ path, name: "Nowa" }]);

    await host.openProject(path);
    expect(await host.query("SELECT id FROM node")).toEqual([{ id: "n1" }]);
    expect((await host.query("SELECT id FROM template WHERE id = 't-postac'")).length).toBe(1);
    expect(await host.query("PRAGMA user_version")).toEqual([{ user_version: 9 }]);
  });

  const failures: [string, () => Promise<SqlStatement[]>, string | RegExp][] = [
    [
      "the fill throws",
      async () => {
        throw new Error("Zły plik");
      },
      "Zły plik",
    ],
    [
      "a row breaks a foreign key",
      async () => [
        NODE,
        { sql: "INSERT INTO scene (node_id) VALUES ('brak')" },
      ],
      /^FOREIGN KEY constraint failed — w zapytaniu: /,
    ],
    [
      "a row breaks NOT NULL",
      async () => [{ sql: "INSERT INTO node (id, kind) VALUES ('n2', 'scene')" }],
      /NOT NULL constraint failed: node\.sort_key/,
    ],
  ];

  it.each(failures)("leaves the folder as it was when %s", async (_case, fill, message) => {
    await createNovel("Dawna");
    await closeNovel();
    const before = projectFiles();
    const error = await rejection(buildProject("Nowa", fill));
    if (typeof message === "string") expect(error).toBe(message);
    else expect(error).toMatch(message);
    expect(projectFiles()).toEqual(before);
    expect(await rejection(host.query("SELECT 1"))).toBe("Żaden projekt nie jest otwarty");
    expect((await host.listProjects()).map((p) => p.name)).toEqual(["Dawna"]);
  });

  it("refuses while a novel is open and leaves it open", async () => {
    await createNovel("Otwarta");
    const before = projectFiles();
    expect(await rejection(buildProject("Nowa", async () => []))).toBe(PROJECT_OPEN_TEXT);
    expect(projectFiles()).toEqual(before);
    expect(await host.query("SELECT value FROM meta WHERE key = 'name'")).toEqual([{ value: "Otwarta" }]);
  });
});
