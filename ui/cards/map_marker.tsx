// One marker on a map picture: a dot and the card's name, centred on its point.
import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import type { MapMarker } from "../data/maps";
import type { MarkerLook } from "../data/map_places";
import { anchorOf, type Fraction } from "./map_geometry";

export interface MarkerHandlers {
  onPointerDown: (e: PointerEvent<HTMLDivElement>, marker: MapMarker) => void;
  onOpen: (marker: MapMarker) => void;
  onDelete: (marker: MapMarker, name: string) => void;
}

/**
 * Runs once the mouse button that opened the context menu is released. The
 * menu comes on the press: a dialog opened then takes the release, and the
 * page would go on thinking the right button held, so that the next click
 * reaches it without its pointerdown.
 */
function afterRelease(run: () => void): void {
  let done = false;
  const go = () => {
    if (done) return;
    done = true;
    window.removeEventListener("mouseup", go, true);
    clearTimeout(timer);
    run();
  };
  window.addEventListener("mouseup", go, true);
  // A menu asked from the keyboard has no release to wait for.
  const timer = setTimeout(go, 400);
}

export function markerTooltip(name: string): string {
  return `${name} — prawy klik usuwa znacznik`;
}

export const MapMarkerView = memo(function MapMarkerView({
  marker,
  at,
  look,
  dragging,
  handlers,
}: {
  marker: MapMarker;
  at: Fraction;
  look: MarkerLook;
  dragging: boolean;
  handlers: MarkerHandlers;
}) {
  const { side, up } = anchorOf(at);
  return (
    <div
      className={`map-marker label-${side}${up ? " label-up" : ""}${look.gone ? " gone" : ""}${dragging ? " dragging" : ""}`}
      style={{ left: `${at.x * 100}%`, top: `${at.y * 100}%` }}
      data-id={marker.id}
      title={markerTooltip(look.name)}
      role="button"
      tabIndex={0}
      aria-label={look.name}
      onPointerDown={(e) => handlers.onPointerDown(e, marker)}
      onClick={(e: MouseEvent) => e.stopPropagation()}
      onContextMenu={(e: MouseEvent) => {
        // The web view's own menu (with "Reload") must not open over a marker.
        e.preventDefault();
        e.stopPropagation();
        afterRelease(() => handlers.onDelete(marker, look.name));
      }}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          handlers.onOpen(marker);
        } else if (e.key === "Delete") {
          e.preventDefault();
          handlers.onDelete(marker, look.name);
        }
      }}
    >
      <span className="map-marker-dot" />
      <span className="map-marker-name">{look.name}</span>
    </div>
  );
});
