// The author's key to the AI service. It lives only in the system's
// credential store; this module reads it for one call at a time, and no text
// it lets out (an error above all) ever contains it.
import { secrets } from "../host/api";
import { errorText } from "../data/errors";

export const API_KEY_NAME = "anthropic-api-key";

export const BAD_KEY_CHARS = "Klucz API może zawierać tylko znaki bez spacji i polskich liter — skopiuj go jeszcze raz.";

// The key travels in a request header, which takes visible ASCII only; a
// stray character copied along with it would fail every call.
const VISIBLE_ASCII = /^[\x21-\x7e]+$/;

/** Whether a key can travel in a request header: visible ASCII only, nothing else. */
export function isHeaderSafeKey(key: string): boolean {
  return VISIBLE_ASCII.test(key);
}

/** The text with every occurrence of the key replaced, so an error never shows it. */
export function withoutKey(text: string, key: string | null): string {
  if (!key || key.length < 4) return text;
  return text.split(key).join("•••");
}

/** The stored key, or null when there is none. A failure of the store passes through as its own text. */
export async function readApiKey(): Promise<string | null> {
  const key = await secrets.get(API_KEY_NAME);
  return key ? key : null;
}

/** Stores the trimmed key; refuses a text the request header could not carry. */
export async function saveApiKey(text: string): Promise<void> {
  const key = text.trim();
  if (!isHeaderSafeKey(key)) throw new Error(BAD_KEY_CHARS);
  try {
    await secrets.set(API_KEY_NAME, key);
  } catch (error) {
    throw new Error(withoutKey(errorText(error), key));
  }
}

export async function deleteApiKey(): Promise<void> {
  try {
    await secrets.remove(API_KEY_NAME);
  } catch (error) {
    throw new Error(errorText(error));
  }
}

/** Whether a key is stored; a store that cannot be asked counts as none. */
export async function hasApiKey(): Promise<boolean> {
  try {
    return (await readApiKey()) !== null;
  } catch {
    return false;
  }
}
