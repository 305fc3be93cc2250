import { describe, expect, it } from "vitest";
import { secrets } from "../host/api";
import { useTestHost } from "../test/harness";
import { API_KEY_NAME, BAD_KEY_CHARS, deleteApiKey, hasApiKey, readApiKey, saveApiKey, withoutKey } from "./api_key";

useTestHost();

describe("the API key", () => {
  it("is stored trimmed, read back, and deleted", async () => {
    await saveApiKey("  sk-ant-api03-AbC_9-x  \n");
    expect(await secrets.get(API_KEY_NAME)).toBe("sk-ant-api03-AbC_9-x");
    expect(await readApiKey()).toBe("sk-ant-api03-AbC_9-x");
    expect(await hasApiKey()).toBe(true);
    await deleteApiKey();
    expect(await readApiKey()).toBeNull();
    expect(await hasApiKey()).toBe(false);
  });

  it.each([
    ["a non-breaking space", "sk-ant\u00a0api03"],
    ["an ellipsis", "sk-ant-api03…"],
    ["a line break inside", "sk-ant\napi03"],
    ["a space inside", "sk-ant api03"],
    ["a Polish letter", "sk-ant-żółw"],
    ["nothing", "   "],
  ])("is refused with %s, and nothing is stored", async (_name, text) => {
    await expect(saveApiKey(text)).rejects.toThrow(BAD_KEY_CHARS);
    expect(await secrets.get(API_KEY_NAME)).toBeNull();
  });

  it("never shows up in a text that passes through", () => {
    expect(withoutKey("invalid header value: sk-ant-tajny (x-api-key: sk-ant-tajny)", "sk-ant-tajny")).toBe(
      "invalid header value: ••• (x-api-key: •••)",
    );
  });
});
