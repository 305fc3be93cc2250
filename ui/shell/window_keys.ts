// The keys the whole window answers to. Letters are compared without regard to
// case, and further modifiers are not checked.

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
}

export type WindowKeyAction = "findReplace" | "back" | "forward" | "search" | "save" | "help" | "toggleFocus" | "leaveFocus";

/** What a key does in the main window; Escape counts only while focus mode is on. */
export function windowKeyAction(e: KeyPress, focus: boolean): WindowKeyAction | null {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (e.ctrlKey && key === "h") return "findReplace";
  if (e.ctrlKey && key === "f") return "search";
  if (e.ctrlKey && key === "s") return "save";
  if (e.altKey && key === "ArrowLeft") return "back";
  if (e.altKey && key === "ArrowRight") return "forward";
  if (key === "F1") return "help";
  if (key === "F11") return "toggleFocus";
  if (key === "Escape" && focus) return "leaveFocus";
  return null;
}

/** The zoom step of a key: Ctrl (without Alt) with "=" or "+" enlarges, "-" shrinks, "0" resets. */
export function zoomKeyAction(e: KeyPress): "in" | "out" | "reset" | null {
  if (!e.ctrlKey || e.altKey) return null;
  if (e.key === "=" || e.key === "+") return "in";
  if (e.key === "-") return "out";
  if (e.key === "0") return "reset";
  return null;
}
