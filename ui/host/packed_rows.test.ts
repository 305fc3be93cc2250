// Rows read through host.query arrive packed and must come out as the very
// objects the host writes when asked for them unpacked: the same values, the
// same members in the same order.
import { describe, expect, it } from "vitest";
import { host } from "./api";
import { invoke } from "./transport";
import { unpackRows } from "./packed_rows";
import { useTestHost } from "../test/harness";

useTestHost();

const unpacked = (sql: string, params: unknown[] = []) => invoke<Record<string, unknown>[]>("db_query", { sql, params });

async function openWithTable(): Promise<void> {
  await host.openProject(await host.newProjectPath("01HZROWS"));
  await host.script("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b, c)");
  await host.exec([
    { sql: "INSERT INTO t VALUES (1, NULL, 'zażółć gęślą jaźń „cytat” — 😀', x'00ff10')" },
    { sql: "INSERT INTO t VALUES (2, 2.0, -0.5, 9007199254740993)" },
    { sql: "INSERT INTO t VALUES (3, ?, ?, ?)", params: ['{"k":[1,2]}', "tab\tnowa\nlinia \"\\\" \u0001", ""] },
  ]);
}

describe("rows packed on the wire", () => {
  it.each([
    ["nulls, blobs, unicode, numbers, escapes", "SELECT * FROM t ORDER BY id", []],
    ["members ordered by name whatever the select order", "SELECT c, id, b, a FROM t ORDER BY id DESC", []],
    ["a repeated name keeps the later column", "SELECT a AS x, b AS x, id FROM t ORDER BY id", []],
    ["names that look like numbers or are not ASCII", "SELECT id AS \"10\", a AS \"2\", b AS \"źdźbło\", c AS \"\" FROM t", []],
    ["a member named __proto__ stays a member", "SELECT id AS __proto__, a AS constructor FROM t ORDER BY id", []],
    ["no rows", "SELECT id, a FROM t WHERE id > 99", []],
    ["parameters", "SELECT ? AS p, ? AS q, id FROM t WHERE id = ?", ["ą", null, 2]],
    ["a statement with no columns", "PRAGMA user_version = 3", []],
  ])("%s", async (_what, sql, params) => {
    await openWithTable();
    const objects = await unpacked(sql, params);
    const rows = await host.query(sql, params as never[]);
    expect(rows).toEqual(objects);
    expect(rows.map((r) => Object.keys(r))).toEqual(objects.map((o) => Object.keys(o)));
    expect(rows.every((r) => Object.getPrototypeOf(r) === Object.prototype)).toBe(true);
  });

  it("carries ten thousand rows and a megabyte of text whole", async () => {
    await openWithTable();
    const text = "Zażółć gęślą jaźń, „rzekł” — ".repeat(40_000);
    const [{ v }] = await host.query<{ v: string }>("SELECT ? AS v", [text]);
    expect(v).toBe(text);
    const many = await host.query<{ n: number; s: string }>(
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 10000) SELECT n, 'ś' || n AS s FROM k",
    );
    expect(many).toHaveLength(10_000);
    expect(many[9_999]).toEqual({ n: 10_000, s: "ś10000" });
  });

  it("rejects a packed flag that is not true or false, and errors still reject with the bare text", async () => {
    await openWithTable();
    await expect(invoke("db_query", { sql: "SELECT 1", packed: "tak" })).rejects.toBe(
      "db_query: argument „packed” musi być wartością true albo false",
    );
    await expect(host.query("SELECT * FROM brak")).rejects.toMatch(/no such table: brak/);
  });
});

describe("unpackRows", () => {
  it("builds one object per row from the flat values", () => {
    expect(unpackRows({ columns: ["a", "b"], values: [1, null, "x", [2]], rows: 2 })).toEqual([
      { a: 1, b: null },
      { a: "x", b: [2] },
    ]);
    expect(unpackRows({ columns: [], values: [], rows: 2 })).toEqual([{}, {}]);
  });
});
