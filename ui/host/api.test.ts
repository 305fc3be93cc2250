// The interface's side of the host contract, proven against the real host.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { host, secrets } from "./api";
import { useTestHost } from "../test/harness";

const testHost = useTestHost();

async function reason(p: Promise<unknown>): Promise<unknown> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error("expected a rejection");
}

describe("host API against the real host", () => {
  it("rejects with the bare error text", async () => {
    const e = await reason(host.query("SELECT 1"));
    expect(e).toBe("Żaden projekt nie jest otwarty");
    expect(typeof e).toBe("string");
  });

  it("runs a project's life: create, write, read, copy, restore, close, remove", async () => {
    const { dataDir } = testHost();
    expect(await host.listProjects()).toEqual([]);
    expect(await host.dataFolder()).toBe(dataDir);

    const path = await host.newProjectPath("01HZX-abc!ż");
    expect(path).toBe(join(dataDir, "projekty", "01HZXabc.kalamo"));
    expect(await host.openProject(path)).toBeNull();
    await host.script("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE t (a, b);");
    await host.exec([
      { sql: "INSERT INTO meta VALUES ('name', ?)", params: ["Zażółć"] },
      { sql: "INSERT INTO t VALUES (?, ?)", params: [1, { k: [1, 2] }] },
      { sql: "INSERT INTO t VALUES (2.5, NULL)" },
    ]);
    expect(await host.query("SELECT b AS z, a FROM t ORDER BY a")).toEqual([
      { a: 1, z: '{"k":[1,2]}' },
      { a: 2.5, z: null },
    ]);
    expect(await host.query("SELECT ? AS v", ["x"])).toEqual([{ v: "x" }]);

    const copy = await host.backupNow("ręczna kopia!");
    expect(copy).toMatch(/__rcznakopia\.kalamo$/);
    const emergency = await host.emergencyBackup();
    expect(emergency).toContain(join(dataDir, "awaryjne", "01HZXabc"));
    const copies = await host.listBackups(path);
    expect(copies.map((c) => c.reason).sort()).toEqual(["awaryjny-20-min", "rcznakopia"]);
    expect(Object.keys(copies[0])).toEqual(["path", "file_name", "created", "reason", "size"]);

    await host.exec([{ sql: "DELETE FROM t" }]);
    await host.restoreBackup(copy);
    expect(await host.query("SELECT count(*) AS n FROM t")).toEqual([{ n: 2 }]);

    const imported = await host.importProjectFile(copy, "KOPIA1");
    expect(imported).toBe(join(dataDir, "projekty", "KOPIA1.kalamo"));
    expect(await reason(host.importProjectFile(copy, "KOPIA1"))).toBe("Plik docelowy już istnieje");

    expect(await host.closeProject()).toBeNull();
    const listed = await host.listProjects();
    expect(listed.map((p) => p.name)).toEqual(["Zażółć", "Zażółć"]);
    expect(Object.keys(listed[0])).toEqual(["path", "name", "modified"]);

    await host.removeProject(imported);
    expect(existsSync(imported)).toBe(false);
    expect((await host.listProjects()).length).toBe(1);
  });

  it("writes side files and the style library", async () => {
    const { dataDir } = testHost();
    const text = join(dataDir, "eksport.md");
    await host.writeTextFile(text, "# Rozdział\nTreść ż");
    expect(readFileSync(text, "utf8")).toBe("# Rozdział\nTreść ż");
    const bin = join(dataDir, "plik.bin");
    await host.writeBinaryFile(bin, new Uint8Array([0, 255, 7]));
    expect([...readFileSync(bin)]).toEqual([0, 255, 7]);
    // Every byte value, over more than one encoding chunk, with each padding length.
    for (const size of [0x10000 + 2, 0x10000 + 1, 0x10000]) {
      const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 7 + (i >> 8)) & 255);
      await host.writeBinaryFile(bin, bytes);
      expect(readFileSync(bin).equals(bytes)).toBe(true);
    }
    await host.writeBinaryFile(bin, [1, 2, 3]);
    expect([...readFileSync(bin)]).toEqual([1, 2, 3]);

    expect(await host.readStyleLibrary()).toBeNull();
    await host.writeStyleLibrary('{"format":"kalamo-style"}');
    expect(await host.readStyleLibrary()).toBe('{"format":"kalamo-style"}');
    expect(await reason(host.writeStyleLibrary("{nie json"))).toEqual(expect.any(String));
    expect(await host.readStyleLibrary()).toBe('{"format":"kalamo-style"}');
  });

  it("keeps secrets in the credential store", async () => {
    const name = `test-${Date.now()}`;
    expect(await secrets.get(name)).toBeNull();
    await secrets.set(name, "sk-tajny-klucz-ż");
    expect(await secrets.get(name)).toBe("sk-tajny-klucz-ż");
    await secrets.remove(name);
    expect(await secrets.get(name)).toBeNull();
    expect(await secrets.remove(name)).toBeNull();
  });
});
