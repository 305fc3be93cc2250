// The top bar: the project menu, the view tabs, and at the right search,
// progress, save status, the panel and focus switches and the theme.
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { appStore, type SaveStatus } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { scenesInOrder } from "../data/tree_rules";
import { pagesLabel, wordsLabel, formatNumber } from "../doc/text_measures";
import { nextTheme } from "./appearance";
import { featureReady, NOT_READY_HINT, type FeatureId } from "./feature_dialogs";
import { prepareProgressType } from "./progress_dialog";
import { ProjectMenu, type FrameDialog } from "./project_menu";
import { changeView, VIEWS } from "./views";

export const SAVE_STATUS_TEXT: Record<SaveStatus, string> = {
  saving: "zapisywanie…",
  error: "BŁĄD ZAPISU",
  saved: "zapisano",
};

const THEME_ICON: Record<string, string> = { light: "☀", dark: "☾", system: "◐" };

const PREPARE_TYPE_MS = 300;

function ProgressCounter({ onOpen }: { onOpen: () => void }) {
  const today = Math.max(0, useStore(appStore, (s) => s.todayWords));
  const daily = useStore(appStore, (s) => s.goals.daily);
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  let words = 0;
  let chars = 0;
  for (const scene of scenesInOrder(nodes)) {
    words += stats[scene.id]?.words ?? 0;
    chars += stats[scene.id]?.chars ?? 0;
  }
  const ready = featureReady("statistics");
  // While the window settles, before the author can reach the counter.
  useEffect(() => {
    const timer = setTimeout(prepareProgressType, PREPARE_TYPE_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <button type="button" className="progress-counter" title="Postępy i cele" aria-disabled={!ready} onClick={() => ready && onOpen()}>
      {daily > 0 ? (
        <>
          <span>
            dziś {formatNumber(today)}/{formatNumber(daily)}
          </span>
          <span className="progress-meter" aria-hidden="true">
            <span style={{ width: `${Math.min(100, (today / daily) * 100)}%` }} />
          </span>
        </>
      ) : (
        <span>dziś +{formatNumber(today)}</span>
      )}
      <span className="progress-book" title={pagesLabel(chars)}>
        · {wordsLabel(words)}
      </span>
    </button>
  );
}

export function TopBar({ openDialog }: { openDialog: (d: FrameDialog) => void }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const name = useStore(appStore, (s) => s.project?.name ?? "");
  const view = useStore(appStore, (s) => s.view);
  const saveStatus = useStore(appStore, (s) => s.saveStatus);
  const showLeft = useStore(prefsStore, (p) => p.showLeft);
  const showRight = useStore(prefsStore, (p) => p.showRight);
  const theme = useStore(prefsStore, (p) => p.theme);
  const feature = (id: FeatureId) => () => featureReady(id) && openDialog(id);

  return (
    <header className="top-bar">
      <div className="project-menu-holder">
        <button
          type="button"
          className="project-name-button"
          title="Menu projektu"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((o) => !o)}
        >
          <span className="project-title">{name}</span> ▾
        </button>
        {menuOpen && <ProjectMenu onClose={() => setMenuOpen(false)} openDialog={openDialog} />}
      </div>
      <nav className="view-tabs" data-tour="tabs" aria-label="Widoki">
        {VIEWS.map((v) => (
          <button
            key={v.id}
            type="button"
            className={`view-tab${view === v.id ? " current" : ""}`}
            aria-current={view === v.id ? "page" : undefined}
            onClick={() => void changeView(v.id)}
          >
            {v.label}
          </button>
        ))}
      </nav>
      <div className="top-bar-right">
        <button
          type="button"
          className="search-button"
          title={featureReady("search") ? "Szukaj w całym projekcie (Ctrl+F)" : NOT_READY_HINT}
          aria-disabled={!featureReady("search")}
          onClick={feature("search")}
        >
          🔍 Szukaj
        </button>
        <ProgressCounter onOpen={feature("statistics")} />
        <span className={`save-status save-${saveStatus}`} role="status">
          {SAVE_STATUS_TEXT[saveStatus]}
        </span>
        <div className="icon-group">
          <button
            type="button"
            className={`icon-button${showLeft ? " on" : ""}`}
            title="Panel lewy"
            aria-pressed={showLeft}
            onClick={() => setPrefs({ showLeft: !showLeft })}
          >
            ◧
          </button>
          <button
            type="button"
            className={`icon-button${showRight ? " on" : ""}`}
            title="Panel prawy"
            aria-pressed={showRight}
            onClick={() => setPrefs({ showRight: !showRight })}
          >
            ◨
          </button>
          <button type="button" className="icon-button" title="Tryb skupienia (F11)" onClick={() => setPrefs({ focus: true })}>
            ⛶
          </button>
          <button
            type="button"
            className="icon-button theme-button"
            title="Motyw: jasny / ciemny / systemowy"
            onClick={() => setPrefs({ theme: nextTheme(theme) })}
          >
            {THEME_ICON[theme] ?? "◐"}
          </button>
        </div>
      </div>
    </header>
  );
}
