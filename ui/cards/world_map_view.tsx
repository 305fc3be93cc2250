// The world maps: pictures of the novel's world with the world's cards placed
// on them as markers. Maps are read from the project when the view opens and
// after every change; only the shown map's picture is read.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type PointerEvent, type RefObject } from "react";
import { useStore } from "zustand";
import { appStore, getState, setState } from "../data/app_state";
import { openCard } from "../data/cards";
import { reportError } from "../data/errors";
import { markerLook, placeOptions } from "../data/map_places";
import {
  addMarker,
  createMap,
  deleteMap,
  deleteMarker,
  listMapNames,
  listMarkers,
  mapToShow,
  moveMarker,
  readMapImage,
  rememberShownMap,
  renameMap,
  type MapMarker,
  type MapName,
} from "../data/maps";
import { confirmDialog } from "../host/dialogs";
import { PromptDialog } from "../widgets/prompt_dialog";
import { LoadButton, MapBar } from "./map_bar";
import { draggedTo, isClick, pointOnPicture, type Fraction } from "./map_geometry";
import { mapNameOf, prepareMapImage } from "./map_image";
import { MapImage } from "./map_display";
import { MapMarkerView, type MarkerHandlers } from "./map_marker";
import { MapPicker } from "./map_picker";
import "./maps.css";

interface Shown {
  id: string;
  image: string | null;
  markers: MapMarker[];
}

interface Drag {
  marker: MapMarker;
  pointerId: number;
  startX: number;
  startY: number;
  width: number;
  height: number;
  at: Fraction;
}

export function WorldMapView() {
  const project = useStore(appStore, (s) => s.project?.path ?? "");
  const [maps, setMaps] = useState<MapName[] | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [loading, setLoading] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [picker, setPicker] = useState<Fraction | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  // Answers to reads started before a later one are dropped.
  const generation = useRef(0);

  /** Reads the maps' names and shows the given map (with its picture when at hand), or the one to show. */
  const reload = useCallback(async (show?: string | null, knownImage?: string) => {
    const ticket = ++generation.current;
    const names = await listMapNames();
    const id = show !== undefined && names.some((m) => m.id === show) ? show : mapToShow(names);
    // A picture just stored is not read back: it is megabytes over the bridge.
    const image = id === null ? null : id === show && knownImage !== undefined ? knownImage : await readMapImage(id);
    const markers = id === null ? [] : await listMarkers(id);
    if (ticket !== generation.current) return;
    setMaps(names);
    setShown(id === null ? null : { id, image, markers });
    setPicker(null);
  }, []);

  const reloadMarkers = useCallback(async (mapId: string) => {
    const markers = await listMarkers(mapId);
    setShown((s) => (s && s.id === mapId ? { ...s, markers } : s));
  }, []);

  const shownId = shown?.id ?? null;
  const markersChanged = useCallback(() => {
    if (shownId !== null) reloadMarkers(shownId).catch(reportError);
  }, [shownId, reloadMarkers]);

  useEffect(() => {
    setMaps(null);
    setShown(null);
    reload().catch(reportError);
  }, [project, reload]);

  const show = (id: string) => {
    rememberShownMap(id);
    reload(id).catch(reportError);
  };

  const loadPicture = async (file: File) => {
    setLoading(true);
    try {
      const image = await prepareMapImage(file);
      const id = await createMap(mapNameOf(file.name), image);
      rememberShownMap(id);
      await reload(id, image);
    } catch (error) {
      reportError(error);
    } finally {
      setLoading(false);
    }
  };

  const rename = async (answer: string | null) => {
    setRenaming(false);
    const name = answer?.trim() ?? "";
    if (!shown || name === "") return;
    try {
      await renameMap(shown.id, name);
      await reload(shown.id);
    } catch (error) {
      reportError(error);
    }
  };

  const removeMap = async () => {
    const map = maps?.find((m) => m.id === shown?.id);
    if (!map) return;
    try {
      const sure = await confirmDialog(`Usunąć mapę „${map.name}” razem ze znacznikami? Lokacje w kartotece zostaną.`, {
        title: "Usunąć mapę?",
        okLabel: "Usuń mapę",
        cancelLabel: "Anuluj",
        kind: "warning",
      });
      if (!sure) return;
      await deleteMap(map.id);
      await reload(null);
    } catch (error) {
      reportError(error);
    }
  };

  const fileChooser = (
    <input
      ref={fileInput}
      type="file"
      accept="image/*"
      className="map-file-input"
      tabIndex={-1}
      aria-hidden="true"
      onChange={(e) => {
        const file = e.currentTarget.files?.[0];
        // Cleared, so the same file can be chosen again after a refusal.
        e.currentTarget.value = "";
        if (file) void loadPicture(file);
      }}
    />
  );
  const chooseFile = () => fileInput.current?.click();

  if (maps === null) return <div className="world-maps world-maps-waiting" />;

  if (maps.length === 0 || !shown) {
    return (
      <div className="world-maps world-maps-empty">
        <h1>Mapa świata</h1>
        <p>Wczytaj obraz mapy (np. narysowany lub zeskanowany), a potem klikaj na niej, żeby oznaczać lokacje.</p>
        <LoadButton loading={loading} onLoad={chooseFile} primary />
        {fileChooser}
      </div>
    );
  }

  return (
    <div className="world-maps">
      <MapBar
        maps={maps}
        shownId={shown.id}
        loading={loading}
        onShow={show}
        onRename={() => setRenaming(true)}
        onLoad={chooseFile}
        onDelete={() => void removeMap()}
      />
      {fileChooser}
      <MapPicture
        key={shown.id}
        shown={shown}
        picker={picker}
        onPicker={setPicker}
        onChanged={markersChanged}
      />
      {renaming && (
        <PromptDialog title="Nazwa mapy" initial={maps.find((m) => m.id === shown.id)?.name ?? ""} okLabel="Zapisz" onAnswer={(a) => void rename(a)} />
      )}
    </div>
  );
}

/** Opens a marker's card in its view and leaves both maps. */
async function openMarkerCard(entityId: string): Promise<void> {
  const card = getState().entities[entityId];
  if (!card || card.deletedAt !== null) return;
  await openCard(entityId);
  setState({ worldMap: false, charMap: false });
}

/** The width inside the scrolling area (its padding left out), followed as the window changes. */
function useAvailableWidth(area: RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    const measure = () => {
      const style = getComputedStyle(el);
      setWidth(Math.max(0, Math.floor(el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight))));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [area]);
  return width;
}

function MapPicture({
  shown,
  picker,
  onPicker,
  onChanged,
}: {
  shown: Shown;
  picker: Fraction | null;
  onPicker: (at: Fraction | null) => void;
  onChanged: () => void;
}) {
  const entities = useStore(appStore, (s) => s.entities);
  const templates = useStore(appStore, (s) => s.templates);
  const frame = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const maxWidth = useAvailableWidth(scroller);
  const [ready, setReady] = useState(false);
  const [drag, setDrag] = useState<Drag | null>(null);
  // A dropped marker stays where it was dropped until the markers are read again.
  const [dropped, setDropped] = useState<{ id: string; at: Fraction } | null>(null);
  useEffect(() => setDropped(null), [shown.markers]);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;
  const options = useMemo(() => (picker ? placeOptions(entities, templates) : []), [picker, entities, templates]);

  const handlers = useMemo<MarkerHandlers>(
    () => ({
      onPointerDown: (e: PointerEvent<HTMLDivElement>, marker: MapMarker) => {
        e.stopPropagation();
        if (e.button !== 0) return;
        const box = frame.current?.getBoundingClientRect();
        if (!box) return;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        onPicker(null);
        setDrag({
          marker,
          pointerId: e.pointerId,
          startX: e.clientX,
          startY: e.clientY,
          width: box.width,
          height: box.height,
          at: { x: marker.x, y: marker.y },
        });
      },
      onOpen: (marker) => {
        openMarkerCard(marker.entityId).catch(reportError);
      },
      onDelete: (marker, name) => {
        void (async () => {
          try {
            const sure = await confirmDialog(`Usunąć znacznik „${name}” z mapy?`, {
              title: "Usunąć znacznik?",
              okLabel: "Usuń",
              cancelLabel: "Anuluj",
              kind: "warning",
            });
            if (!sure) return;
            await deleteMarker(marker.id);
            onChanged();
          } catch (error) {
            reportError(error);
          }
        })();
      },
    }),
    [onChanged, onPicker],
  );

  const onPointerMove = (e: PointerEvent) => {
    const d = dragRef.current;
    if (!d || e.pointerId !== d.pointerId) return;
    setDrag({ ...d, at: draggedTo({ x: d.marker.x, y: d.marker.y }, e.clientX - d.startX, e.clientY - d.startY, d.width, d.height) });
  };
  const onPointerUp = (e: PointerEvent) => {
    const d = dragRef.current;
    if (!d || e.pointerId !== d.pointerId) return;
    setDrag(null);
    const from = { x: d.marker.x, y: d.marker.y };
    if (e.type === "pointercancel") return;
    if (isClick(from, d.at)) {
      handlers.onOpen(d.marker);
      return;
    }
    setDropped({ id: d.marker.id, at: d.at });
    moveMarker(d.marker.id, d.at.x, d.at.y).then(onChanged, (error: unknown) => {
      setDropped(null);
      reportError(error);
    });
  };

  const onClick = (e: MouseEvent) => {
    if (e.button !== 0 || !frame.current) return;
    onPicker(pointOnPicture(frame.current.getBoundingClientRect(), e.clientX, e.clientY));
  };

  const pick = async (entityId: string) => {
    const at = picker;
    onPicker(null);
    if (!at) return;
    try {
      await addMarker(shown.id, entityId, at.x, at.y);
      onChanged();
    } catch (error) {
      reportError(error);
    }
  };

  return (
    <div className="map-scroll" ref={scroller}>
      <div
        ref={frame}
        className="map-frame"
        onClick={onClick}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onContextMenu={(e) => e.preventDefault()}
      >
        {shown.image !== null && <MapImage url={shown.image} maxWidth={maxWidth} onReady={() => setReady(true)} />}
        {ready && shown.markers.map((m) => (
          <MapMarkerView
            key={m.id}
            marker={m}
            at={drag?.marker.id === m.id ? drag.at : dropped?.id === m.id ? dropped.at : m}
            look={markerLook(m.entityId, entities)}
            dragging={drag?.marker.id === m.id}
            handlers={handlers}
          />
        ))}
        {picker && <MapPicker at={picker} options={options} onPick={(id) => void pick(id)} onCancel={() => onPicker(null)} />}
      </div>
    </div>
  );
}
