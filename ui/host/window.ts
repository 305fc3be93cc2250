// The main window's close request (which the interface may cancel), its
// destruction, and the web view's zoom.
import { platform } from "./platform";

// The handler runs on every close request; the window stays open unless the
// handler itself calls destroyMainWindow().
export async function onCloseRequested(handler: (() => void) | null): Promise<void> {
  window.__kalamoCloseRequested = handler ?? undefined;
  await platform().interceptClose(handler !== null);
}

export function destroyMainWindow(): Promise<void> {
  return platform().destroyWindow();
}

export function setWebViewZoom(zoom: number): Promise<void> {
  return platform().setZoom(zoom);
}
