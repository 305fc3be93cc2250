// The key–value store kept for one run: the web view's session storage in the
// app; where there is none (tests in Node, storage refused) one in memory.
// Like the store kept across runs, it never fails: a value that cannot be read
// counts as absent and a failed write is dropped.
import { memoryStore, type KeyValueStore } from "./local_store";

function platformStore(): KeyValueStore {
  try {
    if (typeof sessionStorage !== "undefined" && sessionStorage) return sessionStorage;
  } catch {
    // Storage refused: fall through to one kept in memory.
  }
  return memoryStore();
}

let store: KeyValueStore = platformStore();

export function setSessionStore(next: KeyValueStore): void {
  store = next;
}

export function readSession(key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

export function writeSession(key: string, value: string): void {
  try {
    store.setItem(key, value);
  } catch {
    // A full or unavailable store only loses a remembered value.
  }
}
