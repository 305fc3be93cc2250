// The preferences that change how the whole window looks: the theme (which may
// follow the system's dark setting live), the novel's text settings as style
// variables, and the zoom of the interface, which the host applies to the web
// view.
import { fontStack, prefsStore, setPrefs, stepUiScale, type Prefs } from "../data/prefs";
import { setWebViewZoom } from "../host/window";
import { zoomKeyAction } from "./window_keys";

export function resolvedTheme(theme: string, systemDark: boolean): "light" | "dark" {
  if (theme === "light" || theme === "dark") return theme;
  return systemDark ? "dark" : "light";
}

/** The style variables of the novel's text; its size stays the same under any zoom of the interface. */
export function textVariables(prefs: Prefs): Record<string, string> {
  const scale = prefs.uiScale > 0 ? prefs.uiScale : 1;
  return {
    "--editor-font": fontStack(prefs.editorFont),
    "--editor-font-size": `${Math.round((prefs.editorFontSize / scale) * 100) / 100}px`,
    "--editor-width": `${prefs.editorWidth}px`,
    "--editor-line-height": String(prefs.lineHeight),
    "--paragraph-indent": prefs.indent ? "1.5em" : "0",
    "--paragraph-gap": prefs.indent ? "0" : "0.8em",
  };
}

const THEME_CYCLE: Record<string, Prefs["theme"]> = { light: "dark", dark: "system", system: "light" };

/** The theme button's order: light → dark → system → light. */
export function nextTheme(theme: string): Prefs["theme"] {
  return THEME_CYCLE[theme] ?? "light";
}

function systemDarkQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)")
    : null;
}

function applyZoom(scale: number): void {
  // Outside the app (tests, a plain browser) there is no host to zoom with.
  setWebViewZoom(scale).catch(() => undefined);
}

/** Zooms the interface by a key; returns whether the key was a zoom key. */
export function handleZoomKey(e: KeyboardEvent): boolean {
  const action = zoomKeyAction(e);
  if (!action) return false;
  e.preventDefault();
  const scale = prefsStore.getState().uiScale;
  setPrefs({ uiScale: action === "reset" ? 1 : stepUiScale(scale, action === "in" ? 0.1 : -0.1) });
  return true;
}

/**
 * Applies the preferences now and whenever they (or the system's dark
 * setting) change, and listens for the zoom keys; returns the function that
 * stops all of it.
 */
export function startAppearance(root: HTMLElement = document.documentElement): () => void {
  const query = systemDarkQuery();
  let zoom: number | null = null;
  const apply = () => {
    const prefs = prefsStore.getState();
    root.dataset.theme = resolvedTheme(prefs.theme, query?.matches ?? false);
    for (const [name, value] of Object.entries(textVariables(prefs))) root.style.setProperty(name, value);
    if (prefs.uiScale !== zoom) {
      zoom = prefs.uiScale;
      applyZoom(prefs.uiScale);
    }
  };
  apply();
  const stopPrefs = prefsStore.subscribe(apply);
  query?.addEventListener("change", apply);
  const onKey = (e: KeyboardEvent) => void handleZoomKey(e);
  window.addEventListener("keydown", onKey);
  return () => {
    stopPrefs();
    query?.removeEventListener("change", apply);
    window.removeEventListener("keydown", onKey);
  };
}
