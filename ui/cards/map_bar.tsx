// The bar above a map: which map, its name, loading another picture, deleting it.
import type { MapName } from "../data/maps";

export const MAP_HINT = "Kliknij na mapie, żeby dodać lokację. Znaczniki przeciągasz; klik otwiera kartę.";
export const LOAD_LABEL = "+ Wczytaj obraz mapy…";

export function MapBar({
  maps,
  shownId,
  loading,
  onShow,
  onRename,
  onLoad,
  onDelete,
}: {
  maps: readonly MapName[];
  shownId: string;
  loading: boolean;
  onShow: (id: string) => void;
  onRename: () => void;
  onLoad: () => void;
  onDelete: () => void;
}) {
  return (
    <div className="map-bar">
      <select className="map-choice" value={shownId} aria-label="Mapa" onChange={(e) => onShow(e.target.value)}>
        {maps.map((m) => (
          <option key={m.id} value={m.id}>
            {m.name}
          </option>
        ))}
      </select>
      <button type="button" className="icon-button map-rename" title="Zmień nazwę" aria-label="Zmień nazwę" onClick={onRename}>
        ✎
      </button>
      <span className="map-hint">{MAP_HINT}</span>
      <LoadButton loading={loading} onLoad={onLoad} />
      <button type="button" className="map-delete" onClick={onDelete}>
        Usuń mapę
      </button>
    </div>
  );
}

export function LoadButton({ loading, onLoad, primary }: { loading: boolean; onLoad: () => void; primary?: boolean }) {
  return (
    <button type="button" className={`map-load${primary ? " primary" : ""}`} disabled={loading} onClick={onLoad}>
      {loading ? "Wczytywanie obrazu…" : LOAD_LABEL}
    </button>
  );
}
