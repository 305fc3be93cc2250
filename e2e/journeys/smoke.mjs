// The app starts, shows its page, and the page reaches the real host.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";

export const journeys = {
  async "starts and lists projects through the bridge"(t) {
    const s = await t.app();
    assert.equal(await s.title(), "Kalamo");
    const projects = await s.run(`return await window.webkit.messageHandlers.kalamo.postMessage(JSON.stringify({ cmd: "list_projects", args: {} }));`);
    assert.deepEqual(JSON.parse(projects), { ok: [] });
    await s.waitFor("the empty list", async () => (await s.text("#empty")).includes("Nie masz jeszcze"));
    // Listing created the projects folder inside the isolated data folder.
    assert.ok(existsSync(`${t.folders.data}/projekty`));
    const file = await t.shot(s, "project-list");
    assert.ok(existsSync(file));
  },

  async "unknown commands and bad requests are answered, the host stays up"(t) {
    const s = await t.app();
    const send = (msg) => s.run(`return await window.webkit.messageHandlers.kalamo.postMessage(${JSON.stringify(msg)});`);
    assert.match(JSON.parse(await send(JSON.stringify({ cmd: "nope", args: {} }))).err, /nope/);
    assert.match(JSON.parse(await send("{not json")).err, /JSON/);
    assert.match(JSON.parse(await send(JSON.stringify({ cmd: "open_project", args: { path: 5 } }))).err, /open_project.*path/);
    assert.deepEqual(JSON.parse(await send(JSON.stringify({ cmd: "list_projects", args: {} }))), { ok: [] });
  },

  async "local storage survives a restart"(t) {
    let s = await t.app();
    await s.run(`localStorage.setItem("kalamo.e2e", "zachowane"); return true;`);
    await t.stopApp(s);
    s = await t.app();
    assert.equal(await s.run(`return localStorage.getItem("kalamo.e2e");`), "zachowane");
  },

  async "navigation away from the app is refused"(t) {
    const s = await t.app();
    await s.run(`location.href = "https://example.org/"; return true;`);
    await s.run(`await new Promise((r) => setTimeout(r, 300)); return true;`);
    assert.match(await s.cmd("GET", "/url"), /^kalamo:\/\/app\//);
  },
};
