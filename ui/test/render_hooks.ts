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

/**
 * After each test `also` (stopping what the test started), then the rendered
 * tree removed and unsaved text dropped, so no save reaches the next test's novel.
 */
export function cleanupAfterEach(also?: () => void): void {
  afterEach(() => {
    also?.();
    cleanup();
    discardPendingSaves();
  });
}

/** Hooks for tests that render editors: layout stubbed once, and the clean-up above after each test. */
export function editorTestHooks(also?: () => void): void {
  beforeAll(stubLayout);
  cleanupAfterEach(also);
}
