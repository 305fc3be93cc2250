// The work statuses of scenes, in their display order, with their labels.
import type { ScenePlan } from "./records";

export const SCENE_STATUSES: ReadonlyArray<{ id: string; label: string }> = Object.freeze([
  { id: "pomysl", label: "Pomysł" },
  { id: "plan", label: "Zaplanowana" },
  { id: "szkic", label: "Szkic" },
  { id: "poprawki", label: "Do poprawy" },
  { id: "gotowa", label: "Gotowa" },
]);

/** The label of a status; "" for an unknown one. */
export function statusLabel(status: string): string {
  return SCENE_STATUSES.find((s) => s.id === status)?.label ?? "";
}

/** The status a scene is drawn with: a scene without a plan, or with an unknown status, looks like `pomysl`. */
export function shownStatus(plan: ScenePlan | undefined): string {
  return plan && SCENE_STATUSES.some((s) => s.id === plan.status) ? plan.status : "pomysl";
}

/** The CSS colour of a status, from the style sheet's status tokens. */
export function statusColour(status: string): string {
  return `var(--status-${status})`;
}
