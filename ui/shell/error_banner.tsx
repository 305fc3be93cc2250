// The general error display: a banner under the toolbars while `saveError` is set.
import { useSyncExternalStore } from "react";
import { useStore } from "zustand";
import { appStore, setState } from "../data/app_state";
import { bannerText, isSavePending, subscribePending } from "../data/save_queue";

/** "Ukryj": the message goes; with nothing waiting to be written the status no longer claims a failed save. */
export function hideError(): void {
  setState(isSavePending() ? { saveError: null } : { saveError: null, saveStatus: "saved" });
}

export function ErrorBanner() {
  const message = useStore(appStore, (s) => s.saveError);
  const pending = useSyncExternalStore(subscribePending, () => isSavePending());
  if (message === null) return null;
  return (
    <div className="error-banner" role="alert">
      <span className="error-banner-text">{bannerText(message, pending)}</span>
      <button type="button" className="error-banner-hide" onClick={hideError}>
        Ukryj
      </button>
    </div>
  );
}
