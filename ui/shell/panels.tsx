// The body of the main window: the left panel, the centre and the right panel,
// with the splitters between them.
import { useRef } from "react";
import { useStore } from "zustand";
import { aiSettingsStore } from "../data/ai_settings";
import { appStore, setRightTab } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { CardListArea, CentreArea, LeftPanelArea, RelationsArea, RightTabArea, TrashArea } from "./areas";
import { CARD_VIEWS, offeredTabs, shownTab, viewOf } from "./views";

export const PANEL_MIN = 180;
export const PANEL_MAX = 600;

export function clampPanelWidth(width: number): number {
  return Math.min(PANEL_MAX, Math.max(PANEL_MIN, Math.round(width)));
}

/** A splitter: while dragged, the panel's width follows the pointer and is stored at once. */
function Splitter({ side }: { side: "left" | "right" }) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const key = side === "left" ? "leftWidth" : "rightWidth";
  return (
    <div
      className="splitter"
      role="separator"
      aria-orientation="vertical"
      onPointerDown={(e) => {
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        e.currentTarget.classList.add("dragging");
        drag.current = { x: e.clientX, width: prefsStore.getState()[key] };
      }}
      onPointerMove={(e) => {
        if (!drag.current) return;
        const moved = e.clientX - drag.current.x;
        // Towards the centre widens: rightwards for the left panel, leftwards for the right one.
        setPrefs({ [key]: clampPanelWidth(drag.current.width + (side === "left" ? moved : -moved)) });
      }}
      onPointerUp={(e) => {
        drag.current = null;
        e.currentTarget.classList.remove("dragging");
      }}
      onPointerCancel={(e) => {
        drag.current = null;
        e.currentTarget.classList.remove("dragging");
      }}
    />
  );
}

function RightPanel({ cardView }: { cardView: boolean }) {
  const rightTab = useStore(appStore, (s) => s.rightTab);
  const view = viewOf(useStore(appStore, (s) => s.view));
  // The master switch hides the assistant's tab the moment it is turned off.
  const on = useStore(aiSettingsStore, (s) => s.enabled);
  if (cardView) return <RelationsArea view={view} />;
  const tab = shownTab(rightTab, on);
  return (
    <>
      <div className="right-tabs" role="tablist">
        {offeredTabs(on).map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`right-tab${tab === t.id ? " current" : ""}`}
            onClick={() => setRightTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div className="right-tab-body">
        <RightTabArea tab={tab} />
      </div>
    </>
  );
}

export function PanelsBody() {
  const view = viewOf(useStore(appStore, (s) => s.view));
  const showTrash = useStore(appStore, (s) => s.showTrash);
  const { showLeft, showRight, leftWidth, rightWidth, focus } = useStore(prefsStore);
  const cardView = CARD_VIEWS.has(view);
  const sides = !focus;
  return (
    <div className="frame-body">
      {sides && showLeft && (
        <>
          <aside className="side-panel left-panel" style={{ width: clampPanelWidth(leftWidth) }}>
            {cardView ? <CardListArea view={view} /> : <LeftPanelArea />}
          </aside>
          <Splitter side="left" />
        </>
      )}
      <main className="centre" data-tour="centre">
        {showTrash ? <TrashArea /> : <CentreArea view={view} />}
      </main>
      {sides && showRight && (
        <>
          <Splitter side="right" />
          <aside className="side-panel right-panel" style={{ width: clampPanelWidth(rightWidth) }}>
            <RightPanel cardView={cardView} />
          </aside>
        </>
      )}
    </div>
  );
}
