// Whether the AI assistant is on: the master switch of the AI settings.
export { AI_SETTINGS_KEY, assistantEnabled } from "../data/ai_settings";
