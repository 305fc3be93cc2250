// The AI assistant's foundation in the real app: a streamed answer from the
// local stand-in service read piece by piece by the page.
import assert from "node:assert/strict";
import { freePort } from "../app_driver.mjs";
import {
  TEST_KEY,
  answerCostBox,
  boxes,
  clearKey,
  filesHolding,
  openAiSettings,
  pageConsole,
  recordPage,
  rightTab,
  setAiSettings,
  showRightPanel,
  httpError,
  startStandin,
  storeKey,
  storedAiSettings,
  storedKey,
  textAnswer,
  useStandin,
} from "../ai_helpers.mjs";
import { clickText, createNovel, has, keys, KEY, openNovel, q, query, texts } from "../page.mjs";

// ---- helpers ---------------------------------------------------------------

/** The local month as the program keys its spending. */
function monthKey(time = Date.now()) {
  const d = new Date(time);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}`;
}

const keyNote = (s) => s.run(`return document.querySelector(".ai-key-note")?.textContent ?? null;`);

async function waitNote(s, text) {
  await s.waitFor(`the note “${text}”`, async () => (await keyNote(s)) === text);
}

/** "Sprawdź" in the settings, answered in the cost box; the note it ends with. */
async function connectionTest(s, accept) {
  await clickText(s, ".ai-settings-dialog button", "Sprawdź");
  await waitNote(s, "Sprawdzam połączenie…");
  await answerCostBox(s, accept);
  return s.waitFor("the test's outcome", async () => {
    const note = await keyNote(s);
    return note && note !== "Sprawdzam połączenie…" ? note : null;
  });
}

async function closeDialog(s) {
  await clickText(s, ".dialog-foot button", "Gotowe");
  await s.waitFor("the dialog to close", async () => !(await has(s, ".ai-settings-dialog")));
}

/** Nothing the key passed through holds it: the page, the app's output, the test's folders. */
async function assertKeyNowhere(t, s) {
  assert.ok(!JSON.stringify(await pageConsole(s)).includes(TEST_KEY), "the page's console shows the key");
  assert.ok(!JSON.stringify(await boxes(s)).includes(TEST_KEY), "a message box shows the key");
  assert.ok(!(await s.run(`return document.documentElement.outerHTML;`)).includes(TEST_KEY), "the page holds the key");
  // Stopped, the app has written its local storage and caches.
  await t.stopApp(s);
  assert.ok(!t.output().includes(TEST_KEY), "the app or the driver printed the key");
  assert.deepEqual(filesHolding(t.folders.root, TEST_KEY), [], "files hold the key");
}

const FIVE_HEADERS = {
  "x-api-key": TEST_KEY,
  "anthropic-version": "2023-06-01",
  "anthropic-dangerous-direct-browser-access": "true",
  "content-type": "application/json",
  accept: "application/json",
};

// ---- journeys --------------------------------------------------------------

export const journeys = {
  async "the page reads a streamed answer of the local service piece by piece, after its preflight"(t) {
    const standin = await startStandin();
    try {
      const s = await t.app();
      assert.equal(await s.run(`return location.origin === "null" ? location.href : location.origin;`).then((o) => o.startsWith("kalamo://app")), true);
      // Held after message_start, a ping, the block's start and its first piece.
      standin.script(textAnswer("Pierwszy kawałek. Drugi kawałek.", { deltas: ["Pierwszy kawałek.", " Drugi kawałek."], gateAfter: 5 }));
      await s.run(`window.__read = { chunks: [], done: false, error: null };
        fetch(${q(standin.url + "/v1/messages?beta=true")}, {
          method: "POST",
          headers: ${q({ ...FIVE_HEADERS, "x-api-key": "sk-ant-proof" })},
          body: JSON.stringify({ stream: true, messages: [{ role: "user", content: "żółw" }] }),
        })
          .then(async (response) => {
            window.__read.status = response.status;
            const reader = response.body.getReader();
            const decoder = new TextDecoder();
            for (;;) {
              const { done, value } = await reader.read();
              if (done) break;
              window.__read.chunks.push(decoder.decode(value, { stream: true }));
            }
            window.__read.done = true;
          })
          .catch((e) => (window.__read.error = String(e)));
        return true;`);
      await standin.atGate();
      const early = await s.waitFor("the first piece in the page", async () => {
        const read = await s.run(`return window.__read;`);
        if (read.error) throw new Error(read.error);
        return read.chunks.join("").includes("Pierwszy kawałek.") ? read : null;
      });
      assert.equal(early.done, false);
      assert.ok(!early.chunks.join("").includes("Drugi"), "the page got text the service had not sent yet");
      standin.release();
      const read = await s.waitFor("the whole answer", async () => {
        const r = await s.run(`return window.__read;`);
        if (r.error) throw new Error(r.error);
        return r.done ? r : null;
      });
      assert.equal(read.status, 200);
      const whole = read.chunks.join("");
      assert.match(whole, /event: message_stop/);
      assert.match(whole, /Drugi kawałek\./);

      assert.ok(standin.preflights.length >= 1);
      const [preflight] = standin.preflights;
      assert.equal(preflight.headers.origin, "kalamo://app");
      assert.equal(preflight.headers["access-control-request-method"], "POST");
      assert.deepEqual(preflight.headers["access-control-request-headers"].split(",").map((h) => h.trim()).sort(), [
        "anthropic-dangerous-direct-browser-access",
        "anthropic-version",
        "content-type",
        "x-api-key",
      ]);
      assert.equal(standin.posts.length, 1);
      for (const [name, value] of Object.entries({ ...FIVE_HEADERS, "x-api-key": "sk-ant-proof" })) assert.equal(standin.posts[0].headers[name], value, name);
      assert.deepEqual(standin.posts[0].body.messages, [{ role: "user", content: "żółw" }]);

      // Plain http elsewhere than this computer is refused by the page's content policy.
      await s.run(`window.__csp = { error: null, seen: [] };
        document.addEventListener("securitypolicyviolation", (e) => window.__csp.seen.push(e.violatedDirective));
        fetch("http://192.0.2.1:9/v1/messages", { method: "POST", body: "{}" }).catch((e) => (window.__csp.error = String(e)));
        return true;`);
      const refused = await s.waitFor("the refusal", async () => {
        const r = await s.run(`return window.__csp;`);
        return r.error && r.seen.length > 0 ? r : null;
      });
      assert.ok(refused.error);
      assert.deepEqual(refused.seen, ["connect-src"]);
    } finally {
      await standin.close();
    }
  },

};

void q;
void keys;
