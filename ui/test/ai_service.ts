// The AI service as the assistant's tests meet it: the local stand-in
// started once per file, the settings pointing at it with no monthly limit,
// a fresh fake platform (whose message boxes answer the cost question) and,
// unless a test wants to start without one, an API key in the test keyring.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { API_KEY_NAME } from "../ai/api_key";
import { updateAiSettings } from "../data/ai_settings";
import { secrets } from "../host/api";
import { startStandin, type Standin } from "./ai_standin.mjs";
import { useFakePlatform, type FakePlatform } from "./fake_platform";

export interface AiService {
  standin: Standin;
  platform: FakePlatform;
}

export function useAiService(options: { key?: boolean } = {}): AiService {
  const service = {} as AiService;
  beforeAll(async () => {
    service.standin = await startStandin();
  });
  afterAll(() => service.standin.close());
  beforeEach(async () => {
    service.platform = useFakePlatform();
    if (options.key !== false) await secrets.set(API_KEY_NAME, "sk-ant-test");
    updateAiSettings({ enabled: true, baseURL: service.standin.url, monthlyLimit: 0 });
    service.standin.posts.length = 0;
  });
  afterEach(async () => {
    await secrets.remove(API_KEY_NAME).catch(() => undefined);
  });
  return service;
}
