// The map of relations between characters (and the cards related to them):
// laid out by force, dragged by hand, panned, zoomed around the pointer.
// Where the author leaves a node is remembered per project.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useStore } from "zustand";
import { appStore, setState } from "../data/app_state";
import { kindSingular } from "../data/card_kinds";
import { openCard } from "../data/cards";
import type { Link } from "../data/records";
import {
  NODE_HEIGHT,
  ZOOM_STEP,
  fitView,
  notableStatus,
  readRelmapPositions,
  relmapGraph,
  writeRelmapPositions,
  zoomAround,
  type RelmapNode,
  type ViewBox,
} from "../data/relmap";
import { layoutRelations, type Point, type Positions } from "../data/relmap_layout";
import { run } from "./card_actions";
import "./cards.css";

/** The pointer may wander this far (in screen pixels) and still make a click. */
const CLICK_SLOP = 4;

type Gesture =
  | { type: "node"; id: string; startX: number; startY: number; from: Point; moved: boolean }
  | { type: "pan"; startX: number; startY: number; from: ViewBox };

export function RelationMap() {
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const path = useStore(appStore, (s) => s.project?.path ?? "");
  const graph = useMemo(() => relmapGraph(entities, links), [entities, links]);
  const hasCharacters = graph.nodes.some((n) => n.card.kind === "postac");

  const remembered = useRef<Positions>(readRelmapPositions(path));
  const [relayout, setRelayout] = useState(0);
  const [dragged, setDragged] = useState<{ id: string; at: Point } | null>(null);
  const [, setMemory] = useState(0);

  // The layout runs again only when the set of nodes or edges changes (or on "Ułóż od nowa").
  const shape = graph.nodes.map((n) => n.card.id).join(",") + "|" + graph.edges.map((e) => e.fromId + ">" + e.toId).join(",");
  const laidOut = useMemo(() => {
    const ids = graph.nodes.map((n) => n.card.id);
    const fixed: Positions = {};
    for (const id of ids) if (Object.prototype.hasOwnProperty.call(remembered.current, id)) fixed[id] = remembered.current[id]!;
    return layoutRelations({ ids, edges: graph.edges.map((e) => [e.fromId, e.toId] as const), fixed });
  }, [shape, relayout]);

  const positionOf = (id: string): Point =>
    dragged?.id === id ? dragged.at : (Object.prototype.hasOwnProperty.call(remembered.current, id) ? remembered.current[id] : laidOut[id]) ?? { x: 0, y: 0 };

  const [view, setView] = useState<ViewBox>(() => fitView(Object.values(laidOut)));
  const svg = useRef<SVGSVGElement>(null);
  const gesture = useRef<Gesture | null>(null);

  const fit = () => setView(fitView(graph.nodes.map((n) => positionOf(n.card.id))));

  /** Map units per screen pixel (the drawing keeps its proportions inside the element). */
  const scale = () => {
    const box = svg.current?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return 1;
    return Math.max(view.w / box.width, view.h / box.height);
  };
  const toMap = (clientX: number, clientY: number): Point => {
    const el = svg.current;
    const ctm = el?.getScreenCTM();
    if (!el || !ctm) return { x: view.x + view.w / 2, y: view.y + view.h / 2 };
    const p = new DOMPoint(clientX, clientY).matrixTransform(ctm.inverse());
    return { x: p.x, y: p.y };
  };

  useEffect(() => {
    const el = svg.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const at = toMap(e.clientX, e.clientY);
      setView((v) => zoomAround(v, at, e.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  });

  // One handler for every node, so that a drag redraws only the nodes that move.
  const positionRef = useRef(positionOf);
  positionRef.current = positionOf;
  const startNode = useCallback((e: ReactPointerEvent, id: string) => {
    e.stopPropagation();
    svg.current?.setPointerCapture?.(e.pointerId);
    gesture.current = { type: "node", id, startX: e.clientX, startY: e.clientY, from: positionRef.current(id), moved: false };
  }, []);
  const startPan = (e: ReactPointerEvent) => {
    svg.current?.setPointerCapture?.(e.pointerId);
    gesture.current = { type: "pan", startX: e.clientX, startY: e.clientY, from: view };
  };
  const move = (e: ReactPointerEvent) => {
    const g = gesture.current;
    if (!g) return;
    const dx = e.clientX - g.startX;
    const dy = e.clientY - g.startY;
    const k = scale();
    if (g.type === "pan") {
      setView({ ...g.from, x: g.from.x - dx * k, y: g.from.y - dy * k });
      return;
    }
    if (!g.moved && Math.hypot(dx, dy) <= CLICK_SLOP) return;
    g.moved = true;
    setDragged({ id: g.id, at: { x: g.from.x + dx * k, y: g.from.y + dy * k } });
  };
  const end = () => {
    const g = gesture.current;
    gesture.current = null;
    if (!g || g.type !== "node") return;
    if (!g.moved) {
      const card = entities[g.id];
      if (card?.kind === "postac") {
        setState({ charMap: false });
        run(openCard(card.id));
      }
      return;
    }
    if (dragged?.id === g.id) {
      remembered.current = { ...remembered.current, [g.id]: dragged.at };
      writeRelmapPositions(path, remembered.current);
    }
    setDragged(null);
    setMemory((n) => n + 1);
  };

  const layOutAgain = () => {
    remembered.current = {};
    writeRelmapPositions(path, {});
    setRelayout((n) => n + 1);
  };
  // A new layout is fitted into view once it is there.
  const firstLayout = useRef(true);
  useEffect(() => {
    if (firstLayout.current) {
      firstLayout.current = false;
      return;
    }
    if (relayout > 0) fit();
  }, [laidOut]);

  if (!hasCharacters) {
    return (
      <div className="relmap relmap-empty">
        <h1>Mapa relacji</h1>
        <p>Dodaj postacie i powiązania między nimi (prawy panel karty postaci → „Powiązania”).</p>
      </div>
    );
  }

  return (
    <div className="relmap">
      <div className="relmap-bar">
        <span className="relmap-hint">Przeciągaj postacie, kółkiem myszy przybliżaj, przeciągnij tło, żeby przesunąć. Klik otwiera kartę.</span>
        <button type="button" onClick={layOutAgain}>
          Ułóż od nowa
        </button>
        <button type="button" onClick={fit}>
          Dopasuj
        </button>
      </div>
      <svg
        ref={svg}
        className="relmap-canvas"
        viewBox={`${view.x} ${view.y} ${view.w} ${view.h}`}
        onPointerDown={startPan}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
        role="img"
        aria-label="Mapa relacji postaci"
      >
        {graph.edges.map((edge) => (
          <Edge key={edge.id} link={edge} from={positionOf(edge.fromId)} to={positionOf(edge.toId)} />
        ))}
        {graph.nodes.map((node) => (
          <MapNode key={node.card.id} node={node} at={positionOf(node.card.id)} onPointerDown={startNode} />
        ))}
      </svg>
    </div>
  );
}

const Edge = memo(function Edge({ link, from, to }: { link: Link; from: Point; to: Point }) {
  return (
    <g className="relmap-edge">
      <line x1={from.x} y1={from.y} x2={to.x} y2={to.y} />
      {link.label !== "" && (
        <text x={(from.x + to.x) / 2} y={(from.y + to.y) / 2 - 5} textAnchor="middle">
          {link.label}
        </text>
      )}
    </g>
  );
});

const MapNode = memo(function MapNode({
  node,
  at,
  onPointerDown,
}: {
  node: RelmapNode;
  at: Point;
  onPointerDown: (e: ReactPointerEvent, id: string) => void;
}) {
  const { card, name, width } = node;
  const character = card.kind === "postac";
  const status = notableStatus(card);
  const tip = character ? status : kindSingular(card.kind);
  const dead = character && (card.values.status ?? "").trim() === "nie żyje";
  return (
    <g
      className={`relmap-node${character ? " character" : " other"}${dead ? " dead" : ""}`}
      data-id={card.id}
      transform={`translate(${at.x} ${at.y})`}
      onPointerDown={(e) => onPointerDown(e, card.id)}
    >
      {tip && <title>{tip}</title>}
      <rect x={-width / 2} y={-NODE_HEIGHT / 2} width={width} height={NODE_HEIGHT} rx={character ? NODE_HEIGHT / 2 : 3} />
      <text y={5} textAnchor="middle">
        {name}
      </text>
    </g>
  );
});
