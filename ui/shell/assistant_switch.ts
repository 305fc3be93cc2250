// Whether the AI assistant is on: the master switch of the AI settings
// (`enabled` in `kalamo.ai`, on unless switched off).
import { readLocal } from "../data/local_store";

export const AI_SETTINGS_KEY = "kalamo.ai";

export function assistantEnabled(): boolean {
  try {
    const settings: unknown = JSON.parse(readLocal(AI_SETTINGS_KEY) ?? "null");
    if (settings && typeof settings === "object" && "enabled" in settings) return settings.enabled !== false;
  } catch {
    // Unreadable settings take their defaults.
  }
  return true;
}
