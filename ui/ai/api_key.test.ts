import { describe, expect, it } from "vitest";
import { secrets } from "../host/api";
import { useTestHost } from "../test/harness";
import { BAD_KEY_CHARS, deleteApiKey, hasApiKey, readApiKey, saveApiKey, withoutKey } from "./api_key";

useTestHost();

// A credential of this file's own, so tests elsewhere that use the real name are never disturbed.
const NAME = `anthropic-api-key-test-${process.pid}`;

describe("the API key", () => {
  it("is stored trimmed, read back, and deleted", async () => {
    await saveApiKey("  sk-ant-api03-AbC_9-x  \n", NAME);
    expect(await secrets.get(NAME)).toBe("sk-ant-api03-AbC_9-x");
    expect(await readApiKey(NAME)).toBe("sk-ant-api03-AbC_9-x");
    expect(await hasApiKey(NAME)).toBe(true);
    await deleteApiKey(NAME);
    expect(await readApiKey(NAME)).toBeNull();
    expect(await hasApiKey(NAME)).toBe(false);
  });

  it.each([
    ["a non-breaking space", "sk-ant\u00a0api03"],
    ["an ellipsis", "sk-ant-api03…"],
    ["a line break inside", "sk-ant\napi03"],
    ["a space inside", "sk-ant api03"],
    ["a Polish letter", "sk-ant-żółw"],
    ["nothing", "   "],
  ])("is refused with %s, and nothing is stored", async (_name, text) => {
    await expect(saveApiKey(text, NAME)).rejects.toThrow(BAD_KEY_CHARS);
    expect(await secrets.get(NAME)).toBeNull();
  });

  it("never shows up in a text that passes through", () => {
    expect(withoutKey("invalid header value: sk-ant-tajny (x-api-key: sk-ant-tajny)", "sk-ant-tajny")).toBe(
      "invalid header value: ••• (x-api-key: •••)",
    );
  });
});
