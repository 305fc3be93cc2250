import { describe, expect, it } from "vitest";
import { windowKeyAction, zoomKeyAction, type KeyPress } from "./window_keys";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, altKey: false, ...mods });

describe("window keys", () => {
  it.each([
    [press("h", { ctrlKey: true }), false, "findReplace"],
    [press("H", { ctrlKey: true }), false, "findReplace"],
    [press("f", { ctrlKey: true, altKey: true }), false, "search"],
    [press("S", { ctrlKey: true }), false, "save"],
    [press("ArrowLeft", { altKey: true }), false, "back"],
    [press("ArrowRight", { altKey: true, ctrlKey: true }), false, "forward"],
    [press("F1"), false, "help"],
    [press("F11"), false, "toggleFocus"],
    [press("F11"), true, "toggleFocus"],
    [press("Escape"), true, "leaveFocus"],
    [press("Escape"), false, null],
    [press("h"), false, null],
    [press("ArrowLeft"), false, null],
    [press("s", { altKey: true }), false, null],
  ])("%j (focus %s) → %s", (e, focus, action) => {
    expect(windowKeyAction(e, focus)).toBe(action);
  });

  it.each([
    [press("=", { ctrlKey: true }), "in"],
    [press("+", { ctrlKey: true }), "in"],
    [press("-", { ctrlKey: true }), "out"],
    [press("0", { ctrlKey: true }), "reset"],
    [press("=", { ctrlKey: true, altKey: true }), null],
    [press("="), null],
    [press("9", { ctrlKey: true }), null],
  ])("zoom %j → %s", (e, action) => {
    expect(zoomKeyAction(e)).toBe(action);
  });
});
