// Hooks for tests that render the views in jsdom.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll } from "vitest";
import { discardPendingSaves } from "../data/save_queue";

/** jsdom lays nothing out; the editor asks for rectangles when it scrolls. */
export function stubLayout(): void {
  Range.prototype.getClientRects = (() => Object.assign([], { item: () => null })) as never;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
  Element.prototype.scrollIntoView = () => undefined;
  document.elementFromPoint = () => null;
}

// After each test: `before` (stopping what the test started), the rendered
// tree removed and unsaved text dropped, so no save reaches the next test's
// novel, then `after` (putting back what the test replaced).
function cleanupHook(before?: () => void, after?: () => void): void {
  afterEach(() => {
    before?.();
    cleanup();
    discardPendingSaves();
    after?.();
  });
}

/** After each test the rendered tree removed and unsaved text dropped, then `after` (putting back what the test replaced). */
export function cleanupAfterEach(after?: () => void): void {
  cleanupHook(undefined, after);
}

/** Hooks for tests that render editors: layout stubbed once, and after each test `also` (stopping what the test started), then the clean-up above. */
export function editorTestHooks(also?: () => void): void {
  beforeAll(stubLayout);
  cleanupHook(also);
}
