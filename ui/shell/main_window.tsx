// The main window while a novel is open: top bar, work toolbar, error banner,
// the panels, and the dialogs the frame holds. Its history, timers and keys
// live as long as it is shown.
import { memo, useEffect, useState } from "react";
import { useStore } from "zustand";
import { startPinningFindings } from "../ai/pin_findings";
import { AiSettingsDialog } from "../ai/settings_dialog";
import { appStore, closeAiSettings, openAiSettings, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { prefsStore, setPrefs } from "../data/prefs";
import { flushAll } from "../data/save_queue";
import { startSearchIndex } from "../data/search_index";
import { BackupDialog } from "./backup_dialog";
import { ErrorBanner } from "./error_banner";
import { FEATURE_DIALOGS, featureReady, RecapPanel, type FeatureId } from "./feature_dialogs";
import { HelpDialog } from "./help_dialog";
import { startMidnightRoll } from "./midnight";
import { startHistory, stepHistory } from "./history";
import { PanelsBody } from "./panels";
import { PrefsDialog } from "./prefs_dialog";
import type { FrameDialog } from "./project_menu";
import { RenameDialog } from "./rename_dialog";
import { startProjectTimers } from "./timers";
import { TopBar } from "./top_bar";
import { openTour, TOUR_DELAY_MS, tourDue } from "./tour";
import { TourOverlay } from "./tour_overlay";
import { windowKeyAction } from "./window_keys";
import { WorkToolbar } from "./work_toolbar";
import { greetIfDue } from "./work_session_hooks";

/** The tour when it is due, otherwise the welcome-back summary when that is due. */
export function firstShowing(): void {
  if (tourDue()) openTour();
  else void greetIfDue();
}

// The panels read the state themselves: a dialog opening or closing in the
// frame need not draw the tree and the open view again.
const Panels = memo(PanelsBody);

const FRAME_OWN: ReadonlySet<FrameDialog> = new Set(["rename", "prefs", "backups"]);

function isFeature(d: FrameDialog): d is FeatureId {
  return !FRAME_OWN.has(d);
}

export function MainWindow() {
  const [dialog, setDialog] = useState<FrameDialog | null>(null);
  // Marks the window once the first-showing step (tour or greeting) has run.
  const [settled, setSettled] = useState(false);
  const focus = useStore(prefsStore, (p) => p.focus);
  const helpOpen = useStore(appStore, (s) => s.helpOpen);
  const tourOpen = useStore(appStore, (s) => s.tourOpen);
  const recapOpen = useStore(appStore, (s) => s.recapOpen);
  const aiSettingsOpen = useStore(appStore, (s) => s.aiSettingsOpen);

  const openDialog = (d: FrameDialog) => {
    if (isFeature(d) && !featureReady(d)) return;
    // The AI settings also open from the AI panel and from error boxes, so
    // they hang on the state's flag rather than on this window's own choice.
    if (d === "aiSettings") return openAiSettings();
    setDialog(d);
  };
  const close = () => setDialog(null);

  useEffect(() => startHistory(), []);
  useEffect(() => startProjectTimers(), []);
  useEffect(() => startMidnightRoll(), []);
  // The search's texts are read while the author starts working, so the first search need not wait.
  useEffect(() => startSearchIndex(), []);
  // Comments stored while their scene had no editor are pinned once it has one.
  useEffect(() => startPinningFindings(), []);
  useEffect(() => {
    const timer = setTimeout(() => {
      firstShowing();
      setSettled(true);
    }, TOUR_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = windowKeyAction(e, prefsStore.getState().focus);
      if (!action) return;
      if (action !== "leaveFocus") e.preventDefault();
      switch (action) {
        case "findReplace":
          return openDialog("findReplace");
        case "search":
          return openDialog("search");
        case "back":
          return void stepHistory(-1);
        case "forward":
          return void stepHistory(1);
        case "save":
          return void flushAll().catch(reportError);
        case "help":
          return setState({ helpOpen: true });
        case "toggleFocus":
          return setPrefs({ focus: !prefsStore.getState().focus });
        case "leaveFocus":
          return setPrefs({ focus: false });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const Feature = dialog && isFeature(dialog) ? FEATURE_DIALOGS[dialog] : undefined;
  return (
    <div className={`main-window${focus ? " focus-mode" : ""}`} data-settled={settled || undefined}>
      {!focus && <TopBar openDialog={openDialog} />}
      {!focus && <WorkToolbar openDialog={openDialog} />}
      <ErrorBanner />
      <Panels />
      {focus && (
        <button type="button" className="focus-exit" onClick={() => setPrefs({ focus: false })}>
          Wyjdź z trybu skupienia (Esc)
        </button>
      )}
      {dialog === "rename" && <RenameDialog onClose={close} />}
      {dialog === "prefs" && <PrefsDialog onClose={close} />}
      {dialog === "backups" && <BackupDialog onClose={close} />}
      {Feature && <Feature onClose={close} />}
      {aiSettingsOpen && <AiSettingsDialog onClose={closeAiSettings} />}
      {recapOpen && RecapPanel && <RecapPanel />}
      {helpOpen && <HelpDialog />}
      {tourOpen && <TourOverlay />}
    </div>
  );
}
