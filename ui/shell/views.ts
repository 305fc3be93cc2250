// The main views, the right-hand tabs and the layouts of the main window, and
// the switches between them. Every switch first writes pending saves, so an
// editor is never taken away with unsaved text.
import { setRightTab, setState, type RightTab } from "../data/app_state";
import { reportError } from "../data/errors";
import { setPrefs } from "../data/prefs";
import { flushAll } from "../data/save_queue";
import type { ViewId } from "./areas";

export const VIEWS: ReadonlyArray<{ id: ViewId; label: string }> = [
  { id: "tekst", label: "Tekst" },
  { id: "plan", label: "Plan" },
  { id: "postacie", label: "Postacie" },
  { id: "swiat", label: "Świat" },
  { id: "notatki", label: "Notatki" },
  { id: "spojnosc", label: "Spójność" },
];

/** Views whose side panels belong to the cards rather than to the novel tree. */
export const CARD_VIEWS: ReadonlySet<string> = new Set(["postacie", "swiat", "notatki"]);

export const RIGHT_TABS: ReadonlyArray<{ id: RightTab; label: string }> = [
  { id: "scena", label: "Scena" },
  { id: "uwagi", label: "Uwagi" },
  { id: "podglad", label: "Podgląd" },
  { id: "ai", label: "✦ AI" },
];

export type LayoutId = "pisanie" | "planowanie" | "redakcja";

export interface LayoutSpec {
  id: LayoutId;
  label: string;
  showRight: boolean;
  view: ViewId;
  rightTab: RightTab;
}

export const LAYOUTS: ReadonlyArray<LayoutSpec> = [
  { id: "pisanie", label: "Pisanie", showRight: false, view: "tekst", rightTab: "scena" },
  { id: "planowanie", label: "Planowanie", showRight: true, view: "plan", rightTab: "scena" },
  { id: "redakcja", label: "Redakcja", showRight: true, view: "tekst", rightTab: "uwagi" },
];

export function isView(id: string): id is ViewId {
  return VIEWS.some((v) => v.id === id);
}

/** The view to draw for a state value; anything unknown shows the text. */
export function viewOf(id: string): ViewId {
  return isView(id) ? id : "tekst";
}

/** The right tabs offered, and the one shown: a remembered AI tab shows "Scena" while the assistant is off. */
export function offeredTabs(assistantOn: boolean): ReadonlyArray<{ id: RightTab; label: string }> {
  return assistantOn ? RIGHT_TABS : RIGHT_TABS.filter((t) => t.id !== "ai");
}

export function shownTab(rightTab: RightTab, assistantOn: boolean): RightTab {
  return rightTab === "ai" && !assistantOn ? "scena" : rightTab;
}

/** Switches the main view by its tab; on failure the view stays and the error is shown. */
export async function changeView(view: ViewId): Promise<void> {
  try {
    await flushAll();
    setState({ view, showTrash: false });
  } catch (error) {
    reportError(error);
  }
}

export async function changeLayout(layout: LayoutId): Promise<void> {
  const spec = LAYOUTS.find((l) => l.id === layout);
  if (!spec) return;
  try {
    await flushAll();
    setPrefs({ layout, showLeft: true, showRight: spec.showRight, focus: false });
    setState({ view: spec.view, showTrash: false });
    setRightTab(spec.rightTab);
  } catch (error) {
    reportError(error);
  }
}

/** "Podgląd karty lub sceny obok tekstu": the right panel with the preview tab. */
export function showPreviewBeside(): void {
  setPrefs({ showRight: true });
  setRightTab("podglad");
}
