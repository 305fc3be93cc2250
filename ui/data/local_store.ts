// The per-user key–value store kept across runs: the web view's local storage
// in the app; tests (which run in Node) put an in-memory one in its place.
// Remembered values are a convenience, so reading or writing them never fails:
// an unreadable value counts as absent and a failed write is dropped.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function memoryStore(initial: Record<string, string> = {}): KeyValueStore {
  const items = new Map(Object.entries(initial));
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
  };
}

function platformStore(): KeyValueStore {
  try {
    if (typeof localStorage !== "undefined" && localStorage) return localStorage;
  } catch {
    // Storage refused (privacy settings): fall through to one kept for this run.
  }
  return memoryStore();
}

let store: KeyValueStore = platformStore();

export function setLocalStore(next: KeyValueStore): void {
  store = next;
}

export function readLocal(key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    store.setItem(key, value);
  } catch {
    // A full or unavailable store only loses a remembered value.
  }
}

/** Reads a value; undefined when the store itself cannot be read (as opposed to a key that is absent). */
export function tryReadLocal(key: string): string | null | undefined {
  try {
    return store.getItem(key);
  } catch {
    return undefined;
  }
}
