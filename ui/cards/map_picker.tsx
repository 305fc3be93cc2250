// The choice of a world element for a new marker, opened where the picture was clicked.
import { useEffect, useRef } from "react";
import { PickerField } from "../editor/fields/picker_field";
import type { PlaceOption } from "../data/map_places";
import { anchorOf, type Fraction } from "./map_geometry";

export function MapPicker({
  at,
  options,
  onPick,
  onCancel,
}: {
  at: Fraction;
  options: readonly PlaceOption[];
  onPick: (entityId: string) => void;
  onCancel: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector("input")?.focus();
  }, [at.x, at.y]);
  const { side, up } = anchorOf(at);
  return (
    <div
      ref={box}
      className={`map-picker open-${side}${up ? " open-up" : ""}`}
      style={{ left: `${at.x * 100}%`, top: `${at.y * 100}%` }}
      onClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <span className="map-picker-pin" aria-hidden="true" />
      <div className="map-picker-box">
        {options.length > 0 ? (
          <PickerField options={options} onPick={onPick} placeholder="która lokacja?" closeOnPick />
        ) : (
          <p className="map-picker-empty">Nie ma jeszcze elementów świata. Dodaj je przyciskiem + w lewym panelu.</p>
        )}
        <button type="button" className="map-picker-cancel" onClick={onCancel}>
          Anuluj
        </button>
      </div>
    </div>
  );
}
