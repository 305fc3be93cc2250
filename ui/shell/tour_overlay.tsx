// The tour drawn over the whole window: the dimmed window with a clear frame
// around the element a step points at, and the pop-up beside it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { prefsStore } from "../data/prefs";
import { endTour, prepareStep, TOUR_STEPS, tourKeyAction, type TourTarget } from "./tour";
import { highlightRect, popupPlace, type Rect } from "./tour_placement";

const TARGET_SELECTOR: Record<Exclude<TourTarget, null>, string> = {
  centre: '[data-tour="centre"]',
  tabs: '[data-tour="tabs"]',
};

function measure(target: TourTarget): Rect | null {
  if (!target) return null;
  const el = document.querySelector(TARGET_SELECTOR[target]);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

export function TourOverlay() {
  const [index, setIndex] = useState(0);
  const [rect, setRect] = useState<Rect | null>(null);
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  const zoom = useStore(prefsStore, (p) => p.uiScale);
  const primary = useRef<HTMLButtonElement>(null);
  // Where the keyboard was when the tour began; it goes back there at the end.
  const returnTo = useRef(document.activeElement);
  const step = TOUR_STEPS[index]!;
  const last = index === TOUR_STEPS.length - 1;

  const remeasure = useCallback(() => {
    setRect(measure(step.target));
    setSize({ w: window.innerWidth, h: window.innerHeight });
  }, [step]);

  // Arrange the window for the step once, and measure again when that is done.
  useEffect(() => {
    let live = true;
    void prepareStep(step).then(() => live && remeasure());
    return () => {
      live = false;
    };
  }, [step, remeasure]);

  // Measure the step's element now, once more when the layout has settled, on
  // every resize of the window and whenever the interface zoom changes.
  useLayoutEffect(() => {
    remeasure();
    const again = setTimeout(remeasure, 150);
    window.addEventListener("resize", remeasure);
    return () => {
      clearTimeout(again);
      window.removeEventListener("resize", remeasure);
    };
  }, [remeasure, zoom]);

  useEffect(() => {
    const before = returnTo.current;
    return () => {
      if (before instanceof HTMLElement && before !== document.body && before.isConnected) before.focus();
    };
  }, []);

  useEffect(() => primary.current?.focus(), [index]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = tourKeyAction(e.key);
      if (action === null) return;
      if (action === "next" && last) return; // the focused "Zaczynam!" answers Enter itself
      e.preventDefault();
      e.stopPropagation();
      if (action === "end") endTour();
      else if (action === "next") setIndex((i) => Math.min(TOUR_STEPS.length - 1, i + 1));
      else setIndex((i) => Math.max(0, i - 1));
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [last]);

  const frame = rect ? highlightRect(rect) : null;
  const place = rect ? popupPlace(rect, size.w, size.h) : null;
  return (
    <div className={`tour${frame ? "" : " tour-dimmed"}`} role="dialog" aria-modal="true" aria-label="Samouczek">
      {frame && (
        <div className="tour-frame" style={{ left: frame.left, top: frame.top, width: frame.width, height: frame.height }} />
      )}
      <div
        className={`tour-popup${place ? "" : " tour-popup-centred"}`}
        style={place ? { left: place.left, top: place.top, bottom: place.bottom } : undefined}
      >
        <div className="tour-count">
          {index + 1} / {TOUR_STEPS.length}
        </div>
        <h2 className="tour-title">{step.title}</h2>
        <p className="tour-text">{step.text}</p>
        <div className="tour-buttons">
          {!last && (
            <button type="button" className="link-button" onClick={endTour}>
              Pomiń
            </button>
          )}
          <span className="tour-gap" />
          {index > 0 && (
            <button type="button" onClick={() => setIndex(index - 1)}>
              Wstecz
            </button>
          )}
          <button ref={primary} type="button" className="primary" onClick={last ? endTour : () => setIndex(index + 1)}>
            {last ? "Zaczynam!" : "Dalej"}
          </button>
        </div>
      </div>
    </div>
  );
}
