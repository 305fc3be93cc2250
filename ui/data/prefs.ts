// The author's preferences: one record, independent of projects, remembered
// under `kalamo.prefs` and written on every change.
import { createStore } from "zustand/vanilla";
import { readLocal, writeLocal } from "./local_store";

export type Layout = "pisanie" | "planowanie" | "redakcja" | (string & {});
export type Theme = "light" | "dark" | "system";
export type EditorFont = "garamond" | "georgia" | "sans";

export interface Prefs {
  layout: Layout;
  theme: Theme;
  leftWidth: number;
  rightWidth: number;
  showLeft: boolean;
  showRight: boolean;
  focus: boolean;
  editorFontSize: number;
  editorWidth: number;
  editorFont: EditorFont;
  lineHeight: number;
  indent: boolean;
  checkRepeats: boolean;
  checkLong: boolean;
  ttsVoice: string;
  ttsRate: number;
  uiScale: number;
  greetOnOpen: boolean;
  askPlanOnClose: boolean;
}

export const PREFS_KEY = "kalamo.prefs";

export const DEFAULT_PREFS: Readonly<Prefs> = Object.freeze({
  layout: "pisanie",
  theme: "system",
  leftWidth: 260,
  rightWidth: 320,
  showLeft: true,
  showRight: false,
  focus: false,
  editorFontSize: 20,
  editorWidth: 720,
  editorFont: "garamond",
  lineHeight: 1.65,
  indent: true,
  checkRepeats: false,
  checkLong: false,
  ttsVoice: "",
  ttsRate: 1,
  uiScale: 1,
  greetOnOpen: true,
  askPlanOnClose: true,
});

/** The remembered preferences merged over the defaults; focus mode always starts off. */
export function loadPrefs(): Prefs {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readLocal(PREFS_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const merged = stored && typeof stored === "object" && !Array.isArray(stored) ? { ...DEFAULT_PREFS, ...stored } : { ...DEFAULT_PREFS };
  return { ...merged, focus: false };
}

export const prefsStore = createStore<Prefs>(() => loadPrefs());

export function setPrefs(changes: Partial<Prefs>): void {
  prefsStore.setState(changes);
  writeLocal(PREFS_KEY, JSON.stringify(prefsStore.getState()));
}

export const FONT_STACKS: Readonly<Record<EditorFont, string>> = Object.freeze({
  garamond: "EB Garamond, Georgia, serif",
  georgia: "Georgia, Times New Roman, serif",
  sans: "Segoe UI, system-ui, sans-serif",
});

export function fontStack(font: string): string {
  return FONT_STACKS[font as EditorFont] ?? FONT_STACKS.garamond;
}

export const UI_SCALE_MIN = 0.8;
export const UI_SCALE_MAX = 1.6;

/** The zoom after a keyboard step of `delta` (±0.1), rounded to one decimal and kept within its range. */
export function stepUiScale(scale: number, delta: number): number {
  const next = Math.round((scale + delta) * 10) / 10;
  return Math.min(UI_SCALE_MAX, Math.max(UI_SCALE_MIN, next));
}

/** Reads the remembered preferences again (after the store behind them was replaced). */
export function reloadPrefs(): void {
  prefsStore.setState(loadPrefs(), true);
}
