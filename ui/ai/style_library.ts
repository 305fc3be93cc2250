// The author's style library: style descriptions (one active) and marked
// passages. It belongs to the author, not to a novel, so it lives in the AI
// settings and is mirrored to a file of the data folder (see style_sync.ts).
import { aiSettings, updateAiSettings, type AiSettings, type StyleExample, type StyleProfile } from "../data/ai_settings";
import { newId } from "../data/ids";

export const STYLE_LIBRARY_FORMAT = "kalamo-style";
export const STYLE_LIBRARY_FILE_NAME = "biblioteka-stylu.json";

export const NOT_A_LIBRARY = "To nie jest biblioteka stylu Kalamo.";
export const BAD_LIBRARY_DATA = "Nieprawidłowe dane biblioteki.";

/** Longest stored example, in words. */
export const EXAMPLE_WORDS = 300;
/** Longest example inside the style block, in words. */
export const BLOCK_EXAMPLE_WORDS = 120;

export interface StyleLibrary {
  styleProfiles: StyleProfile[];
  styleExamples: StyleExample[];
  activeStyle: string | null;
}

/** The first `n` words of the trimmed text and "…", or the trimmed text when it is no longer. */
export function cutWords(text: string, n: number): string {
  const trimmed = text.trim();
  const words = trimmed.split(/\s+/u);
  if (trimmed === "" || words.length <= n) return trimmed;
  return words.slice(0, n).join(" ") + "…";
}

/** The library part of a settings record. */
export function libraryOf(settings: Pick<AiSettings, keyof StyleLibrary> = aiSettings()): StyleLibrary {
  return { styleProfiles: settings.styleProfiles, styleExamples: settings.styleExamples, activeStyle: settings.activeStyle };
}

/** The file text of a library: fixed key order, two-space indentation. */
export function libraryText(library: StyleLibrary = libraryOf()): string {
  return JSON.stringify(
    {
      format: STYLE_LIBRARY_FORMAT,
      styleProfiles: library.styleProfiles.map(({ id, name, text }) => ({ id, name, text })),
      styleExamples: library.styleExamples.map(({ id, kind, text, at }) => ({ id, kind, text, at })),
      activeStyle: library.activeStyle,
    },
    null,
    2,
  );
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Parses and checks a library text; throws with the message to show. */
export function parseLibraryText(text: string): StyleLibrary {
  const data: unknown = JSON.parse(text);
  if (!isRecord(data) || data.format !== STYLE_LIBRARY_FORMAT || !Array.isArray(data.styleProfiles) || !Array.isArray(data.styleExamples)) {
    throw new Error(NOT_A_LIBRARY);
  }
  const profiles: StyleProfile[] = data.styleProfiles.map((entry) => {
    if (!isRecord(entry) || typeof entry.id !== "string" || typeof entry.name !== "string" || typeof entry.text !== "string") {
      throw new Error(BAD_LIBRARY_DATA);
    }
    return { id: entry.id, name: entry.name, text: entry.text };
  });
  const examples: StyleExample[] = data.styleExamples.map((entry) => {
    if (!isRecord(entry) || typeof entry.text !== "string" || (entry.kind !== "tak" && entry.kind !== "nie")) {
      throw new Error(BAD_LIBRARY_DATA);
    }
    // An example from a hand-made file may lack its id or time; it still counts.
    const id = typeof entry.id === "string" ? entry.id : newId();
    const at = typeof entry.at === "number" && Number.isFinite(entry.at) ? entry.at : 0;
    return { id, kind: entry.kind, text: entry.text, at };
  });
  const activeStyle = typeof data.activeStyle === "string" ? data.activeStyle : null;
  return { styleProfiles: profiles, styleExamples: examples, activeStyle };
}

/** An imported library added to `current`: only what is not there yet, under fresh ids. */
export function mergeLibrary(current: StyleLibrary, imported: StyleLibrary, time: number = Date.now()): StyleLibrary {
  const profiles = [...current.styleProfiles];
  for (const profile of imported.styleProfiles) {
    if (profiles.some((p) => p.name === profile.name && p.text === profile.text)) continue;
    profiles.push({ id: newId(time), name: profile.name, text: profile.text });
  }
  const examples = [...current.styleExamples];
  for (const example of imported.styleExamples) {
    if (examples.some((e) => e.kind === example.kind && e.text === example.text)) continue;
    examples.push({ id: newId(time), kind: example.kind, text: example.text, at: time });
  }
  const activeStyle = current.activeStyle ?? profiles[0]?.id ?? null;
  return { styleProfiles: profiles, styleExamples: examples, activeStyle };
}

/** Validates a library text and merges it into the settings; throws with the message to show. */
export function importLibraryText(text: string): void {
  updateAiSettings(mergeLibrary(libraryOf(), parseLibraryText(text)));
}

export function addStyleExample(kind: "tak" | "nie", text: string, time: number = Date.now()): void {
  const example: StyleExample = { id: newId(time), kind, text: cutWords(text, EXAMPLE_WORDS), at: time };
  updateAiSettings({ styleExamples: [...aiSettings().styleExamples, example] });
}

export function removeStyleExample(id: string): void {
  updateAiSettings({ styleExamples: aiSettings().styleExamples.filter((e) => e.id !== id) });
}

/** Adds a description and makes it the active one. */
export function addStyleProfile(name: string, text: string): string {
  const id = newId();
  updateAiSettings({ styleProfiles: [...aiSettings().styleProfiles, { id, name, text }], activeStyle: id });
  return id;
}

export function updateStyleProfile(id: string, changes: Partial<Pick<StyleProfile, "name" | "text">>): void {
  updateAiSettings({ styleProfiles: aiSettings().styleProfiles.map((p) => (p.id === id ? { ...p, ...changes } : p)) });
}

/** Removes a description; when it was active, none is active afterwards. */
export function removeStyleProfile(id: string): void {
  const { styleProfiles, activeStyle } = aiSettings();
  updateAiSettings({ styleProfiles: styleProfiles.filter((p) => p.id !== id), activeStyle: activeStyle === id ? null : activeStyle });
}

export function setActiveStyle(id: string | null): void {
  updateAiSettings({ activeStyle: id });
}

/** The style block of a library: active description and latest marked passages, or "". */
export function buildStyleBlock(library: StyleLibrary): string {
  const active = library.styleProfiles.find((p) => p.id === library.activeStyle);
  const description = (active?.text ?? "").trim();
  const last = (kind: "tak" | "nie", count: number) =>
    library.styleExamples
      .filter((e) => e.kind === kind)
      .slice(-count)
      .map((e) => "— " + cutWords(e.text, BLOCK_EXAMPLE_WORDS));
  const yes = last("tak", 3);
  const no = last("nie", 2);
  const sections: string[] = [];
  if (description !== "") sections.push("Styl autora:\n" + description);
  if (yes.length > 0) sections.push("Fragmenty, które autor oznaczył „tak chcę pisać”:\n" + yes.join("\n"));
  if (no.length > 0) sections.push("Fragmenty, które autor oznaczył „tego stylu chcę unikać”:\n" + no.join("\n"));
  return sections.join("\n\n");
}

/** The style block from the current settings, for the prompts that follow the author's style. */
export function styleBlock(): string {
  return buildStyleBlock(libraryOf());
}
