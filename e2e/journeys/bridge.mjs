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
      await call("close_project");
      return { answered, failed: writes.filter((w) => "err" in w).length, rows };
    `);
    assert.equal(result.answered, 1000);
    assert.equal(result.failed, 0);
    assert.deepEqual(result.rows, Array.from({ length: 300 }, (_, n) => n));
  },
};
