// The map of relations between characters (and the cards related to them):
// laid out by force, dragged by hand, panned, zoomed around the pointer.
// Where the author leaves a node is remembered per project.
//
// The drawing is one canvas, redrawn on the next frame after anything changes,
// so a drag or a pan costs one paint of the map and no page layout. Over it
// lies a transparent button per node, where the node was last left: they give
// keyboard and screen-reader access (focus ring on the node, Enter opens the
// card, arrows move it) and are updated once a gesture ends, not on every move.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useStore } from "zustand";
import { appStore, setState } from "../data/app_state";
import { kindSingular } from "../data/card_kinds";
import { openCard } from "../data/cards";
import {
  NODE_HEIGHT,
  ZOOM_STEP,
  fitView,
  notableStatus,
  readRelmapPositions,
  relmapGraph,
  writeRelmapPositions,
  type RelmapNode,
  type ViewBox,
  zoomAround,
} from "../data/relmap";
import { layoutRelations, type Point, type Positions } from "../data/relmap_layout";
import { run } from "./card_actions";
import { drawMap, readMapStyle, type DrawnNode } from "./relmap_draw";
import { hitNode, panned, revealed, toMap, toScreen, viewTransform } from "./relmap_geometry";
import "./cards.css";

/** The pointer may wander this far (in screen pixels) and still make a click. */
const CLICK_SLOP = 4;
/** How far (map units) an arrow key moves a node; with Shift, five times as far. */
const KEY_STEP = 10;

type Gesture =
  | { type: "node"; id: string; startX: number; startY: number; from: Point; moved: boolean }
  | { type: "pan"; startX: number; startY: number; from: ViewBox };

const has = (p: Positions, id: string) => Object.prototype.hasOwnProperty.call(p, id);

function nodeFacts(node: RelmapNode) {
  const { card } = node;
  const character = card.kind === "postac";
  return {
    character,
    dead: character && (card.values.status ?? "").trim() === "nie żyje",
    tip: character ? notableStatus(card) : kindSingular(card.kind),
  };
}

export function RelationMap() {
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const path = useStore(appStore, (s) => s.project?.path ?? "");
  const graph = useMemo(() => relmapGraph(entities, links), [entities, links]);
  const hasCharacters = graph.nodes.some((n) => n.card.kind === "postac");

  const remembered = useRef<Positions>(readRelmapPositions(path));
  const [relayout, setRelayout] = useState(0);
  const [, setMemory] = useState(0);

  // The layout runs again only when the set of nodes or edges changes (or on "Ułóż od nowa").
  const shape = graph.nodes.map((n) => n.card.id).join(",") + "|" + graph.edges.map((e) => e.fromId + ">" + e.toId).join(",");
  const laidOut = useMemo(() => {
    const ids = graph.nodes.map((n) => n.card.id);
    const fixed: Positions = {};
    for (const id of ids) if (has(remembered.current, id)) fixed[id] = remembered.current[id]!;
    return layoutRelations({ ids, edges: graph.edges.map((e) => [e.fromId, e.toId] as const), fixed });
  }, [shape, relayout]);

  const restingAt = (id: string): Point => (has(remembered.current, id) ? remembered.current[id] : laidOut[id]) ?? { x: 0, y: 0 };

  // The live state of a gesture lives in refs and reaches the screen through the canvas only.
  const [view, setViewState] = useState<ViewBox>(() => fitView(Object.values(laidOut)));
  const viewRef = useRef(view);
  const setView = (v: ViewBox) => {
    viewRef.current = v;
    setViewState(v);
  };
  const dragRef = useRef<{ id: string; at: Point } | null>(null);
  const hoverRef = useRef<string | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  const sizeRef = useRef(size);

  const liveAt = (id: string): Point => (dragRef.current?.id === id ? dragRef.current.at : restingAt(id));
  const transform = () => viewTransform(viewRef.current, sizeRef.current.w, sizeRef.current.h);

  // Drawing: at most once a frame, only when asked.
  const drawRef = useRef<() => void>(() => {});
  drawRef.current = () => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const { w, h } = sizeRef.current;
    const ratio = window.devicePixelRatio || 1;
    const pw = Math.round(w * ratio);
    const ph = Math.round(h * ratio);
    if (el.width !== pw || el.height !== ph) {
      el.width = pw;
      el.height = ph;
    }
    const nodes: DrawnNode[] = graph.nodes.map((n) => ({ id: n.card.id, name: n.name, width: n.width, at: liveAt(n.card.id), ...nodeFacts(n) }));
    const edges = graph.edges.map((e) => ({ from: liveAt(e.fromId), to: liveAt(e.toId), label: e.label }));
    drawMap(ctx, { nodes, edges, hovered: hoverRef.current }, transform(), readMapStyle(el), w, h, ratio);
  };
  const frame = useRef(0);
  const redraw = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      drawRef.current();
    });
  };
  useEffect(() => () => cancelAnimationFrame(frame.current), []);
  // Whatever React changed (nodes, names, positions, the view) shows on the next frame.
  useEffect(redraw);

  useLayoutEffect(() => {
    const el = stage.current;
    if (!el) return;
    const measure = () => {
      const next = { w: el.clientWidth, h: el.clientHeight };
      if (next.w === sizeRef.current.w && next.h === sizeRef.current.h) return;
      sizeRef.current = next;
      setSize(next);
    };
    measure();
    const watch = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    watch?.observe(el);
    // The pixel ratio changes with the page's zoom and between screens.
    const ratio = typeof matchMedia === "function" ? matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`) : null;
    const onRatio = () => redraw();
    ratio?.addEventListener?.("change", onRatio);
    return () => {
      watch?.disconnect();
      ratio?.removeEventListener?.("change", onRatio);
    };
  }, [hasCharacters]);

  const fit = () => setView(fitView(graph.nodes.map((n) => restingAt(n.card.id))));

  /** The pointer's place on the map, from a client position. */
  const pointAt = (clientX: number, clientY: number): Point => {
    const box = canvas.current?.getBoundingClientRect();
    return toMap(transform(), { x: clientX - (box?.left ?? 0), y: clientY - (box?.top ?? 0) });
  };
  const boxes = () => graph.nodes.map((n) => ({ id: n.card.id, at: liveAt(n.card.id), width: n.width }));

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      setView(zoomAround(viewRef.current, pointAt(e.clientX, e.clientY), e.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  });

  const down = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const id = hitNode(boxes(), pointAt(e.clientX, e.clientY));
    gesture.current =
      id !== null
        ? { type: "node", id, startX: e.clientX, startY: e.clientY, from: restingAt(id), moved: false }
        : { type: "pan", startX: e.clientX, startY: e.clientY, from: viewRef.current };
  };
  const move = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const g = gesture.current;
    if (!g) {
      const id = hitNode(boxes(), pointAt(e.clientX, e.clientY));
      if (id === hoverRef.current) return;
      hoverRef.current = id;
      const node = graph.nodes.find((n) => n.card.id === id);
      e.currentTarget.classList.toggle("on-node", id !== null);
      e.currentTarget.title = node ? (nodeFacts(node).tip ?? "") : "";
      redraw();
      return;
    }
    const dx = e.clientX - g.startX;
    const dy = e.clientY - g.startY;
    const t = viewTransform(g.type === "pan" ? g.from : viewRef.current, sizeRef.current.w, sizeRef.current.h);
    if (g.type === "pan") {
      viewRef.current = panned(g.from, t, dx, dy);
    } else {
      if (!g.moved && Math.hypot(dx, dy) <= CLICK_SLOP) return;
      g.moved = true;
      dragRef.current = { id: g.id, at: { x: g.from.x + dx / t.scale, y: g.from.y + dy / t.scale } };
    }
    redraw();
  };
  const openIfCharacter = (id: string) => {
    const card = entities[id];
    if (card?.kind !== "postac") return;
    setState({ charMap: false });
    run(openCard(card.id));
  };
  const place = (id: string, at: Point) => {
    remembered.current = { ...remembered.current, [id]: at };
    writeRelmapPositions(path, remembered.current);
    setMemory((n) => n + 1);
  };
  const end = () => {
    const g = gesture.current;
    gesture.current = null;
    if (!g) return;
    if (g.type === "pan") {
      setView(viewRef.current);
      return;
    }
    const dragged = dragRef.current;
    dragRef.current = null;
    if (!g.moved) openIfCharacter(g.id);
    else if (dragged?.id === g.id) place(g.id, dragged.at);
    redraw();
  };

  const onNodeKey = (e: KeyboardEvent, id: string) => {
    const step = (e.shiftKey ? 5 : 1) * KEY_STEP;
    const delta = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[e.key];
    if (!delta) return;
    e.preventDefault();
    const from = restingAt(id);
    const at = { x: from.x + delta[0]!, y: from.y + delta[1]! };
    place(id, at);
    const shown = revealed(viewRef.current, at, 60);
    if (shown !== viewRef.current) setView(shown);
  };
  const onNodeFocus = (id: string) => {
    const shown = revealed(viewRef.current, restingAt(id), 60);
    if (shown !== viewRef.current) setView(shown);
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

  const t = viewTransform(view, size.w, size.h);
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
      <div className="relmap-stage" ref={stage}>
        <canvas
          ref={canvas}
          className="relmap-canvas"
          onPointerDown={down}
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={end}
          onPointerLeave={() => {
            if (gesture.current || hoverRef.current === null) return;
            hoverRef.current = null;
            redraw();
          }}
          role="img"
          aria-label="Mapa relacji postaci"
        />
        <div className="relmap-nodes" role="group" aria-label="Postacie na mapie">
          {graph.nodes.map((node) => {
            const id = node.card.id;
            const at = restingAt(id);
            const { character, dead, tip } = nodeFacts(node);
            const corner = toScreen(t, { x: at.x - node.width / 2, y: at.y - NODE_HEIGHT / 2 });
            return (
              <button
                key={id}
                type="button"
                className={`relmap-node${character ? " character" : " other"}${dead ? " dead" : ""}`}
                data-id={id}
                data-at={`${at.x} ${at.y}`}
                aria-label={tip ? `${node.name} (${tip})` : node.name}
                style={{ left: corner.x, top: corner.y, width: node.width * t.scale, height: NODE_HEIGHT * t.scale, borderRadius: character ? "999px" : 3 }}
                onClick={() => openIfCharacter(id)}
                onKeyDown={(e) => onNodeKey(e, id)}
                onFocus={() => onNodeFocus(id)}
              >
                <span className="relmap-node-name">{node.name}</span>
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
