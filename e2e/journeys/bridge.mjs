// The command bridge under load: a thousand commands one after another and
// hundreds at once are all answered, and run in the order they were sent.
import assert from "node:assert/strict";

export const journeys = {
  async "answers a thousand commands in a row and runs many at once in the order sent"(t) {
    const s = await t.app();
    const result = await s.run(`
      const handler = window.webkit.messageHandlers.kalamo;
      const call = async (cmd, args = {}) => JSON.parse(await handler.postMessage(JSON.stringify({ cmd, args })));
      const folder = (await call("data_folder")).ok;
      let answered = 0;
      for (let i = 0; i < 1000; i++) if ((await call("data_folder")).ok === folder) answered++;
      const path = (await call("new_project_path", { id: "kolejnosc" })).ok;
      await call("open_project", { path });
      await call("db_script", { script: "CREATE TABLE t (n INTEGER)" });
      const writes = await Promise.all(
        Array.from({ length: 300 }, (_, n) => call("db_exec", { statements: [{ sql: "INSERT INTO t VALUES (?)", params: [n] }] })),
      );
      const rows = (await call("db_query", { sql: "SELECT n FROM t ORDER BY rowid" })).ok.map((r) => r.n);
      // Large replies (a megabyte of packed rows) and small ones sent at once
      // come back in the order they were sent.
      const big = { sql: "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000) SELECT i, printf('%.40c', 'ż') AS s FROM k", packed: true };
      const order = [];
      const mixed = await Promise.all(
        Array.from({ length: 12 }, (_, i) =>
          call(...(i % 3 === 0 ? ["db_query", big] : ["data_folder"])).then((reply) => (order.push(i), reply)),
        ),
      );
      await call("close_project");
      return {
        answered,
        failed: writes.filter((w) => "err" in w).length,
        rows,
        order,
        bigRows: mixed.filter((_, i) => i % 3 === 0).map((r) => r.ok.rows),
        small: mixed.filter((_, i) => i % 3 !== 0).every((r) => r.ok === folder),
      };
    `);
    assert.equal(result.answered, 1000);
    assert.equal(result.failed, 0);
    assert.deepEqual(result.rows, Array.from({ length: 300 }, (_, n) => n));
    assert.deepEqual(result.order, Array.from({ length: 12 }, (_, i) => i));
    assert.deepEqual(result.bigRows, [20000, 20000, 20000, 20000]);
    assert.equal(result.small, true);
  },
};
