// Drawing the relation map onto its canvas: edges with their labels, then the
// nodes, in map units under the view's transform, sharp at any pixel ratio.
// Colours and the font come from the page's CSS, so themes apply as elsewhere.
import { NODE_HEIGHT } from "../data/relmap";
import type { Point } from "../data/relmap_layout";
import type { Transform } from "./relmap_geometry";

export interface DrawnNode {
  id: string;
  name: string;
  width: number;
  at: Point;
  character: boolean;
  dead: boolean;
}

export interface DrawnEdge {
  from: Point;
  to: Point;
  label: string;
}

export interface MapStyle {
  font: string;
  text: string;
  muted: string;
  faint: string;
  accent: string;
  border: string;
  surface: string;
  surface2: string;
  surface3: string;
}

/** The map's colours and font as the element's CSS has them now. */
export function readMapStyle(el: Element): MapStyle {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    font: css.fontFamily || "sans-serif",
    text: v("--text", "#222"),
    muted: v("--muted", "#666"),
    faint: v("--faint", "#aaa"),
    accent: v("--accent", "#36c"),
    border: v("--border", "#ccc"),
    surface: v("--surface", "#fff"),
    surface2: v("--surface-2", "#f4f4f4"),
    surface3: v("--surface-3", "#eee"),
  };
}

export interface MapScene {
  nodes: readonly DrawnNode[];
  edges: readonly DrawnEdge[];
  hovered: string | null;
}

function box(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

/**
 * Clears the canvas (width × height CSS pixels at `ratio` device pixels each)
 * and draws the scene. Same-styled strokes go in one path, and each text style
 * is set once, so a frame costs a few calls per node and edge.
 */
export function drawMap(ctx: CanvasRenderingContext2D, scene: MapScene, t: Transform, style: MapStyle, width: number, height: number, ratio: number) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, width * ratio, height * ratio);
  ctx.setTransform(t.scale * ratio, 0, 0, t.scale * ratio, t.dx * ratio, t.dy * ratio);

  ctx.beginPath();
  for (const e of scene.edges) {
    ctx.moveTo(e.from.x, e.from.y);
    ctx.lineTo(e.to.x, e.to.y);
  }
  ctx.strokeStyle = style.faint;
  ctx.lineWidth = 1.4;
  ctx.setLineDash([]);
  ctx.stroke();

  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";
  ctx.font = `11.5px ${style.font}`;
  ctx.fillStyle = style.muted;
  for (const e of scene.edges) {
    if (e.label !== "") ctx.fillText(e.label, (e.from.x + e.to.x) / 2, (e.from.y + e.to.y) / 2 - 5);
  }

  const h = NODE_HEIGHT;
  for (const n of scene.nodes) {
    box(ctx, n.at.x - n.width / 2, n.at.y - h / 2, n.width, h, n.character ? h / 2 : 3);
    ctx.fillStyle = n.dead ? style.surface3 : n.character ? style.surface : style.surface2;
    ctx.fill();
    ctx.strokeStyle = n.dead ? style.faint : n.character ? style.accent : style.border;
    ctx.lineWidth = scene.hovered === n.id ? 2.2 : 1.4;
    ctx.setLineDash(n.dead ? [4, 3] : []);
    ctx.stroke();
  }
  ctx.setLineDash([]);

  let font = "";
  for (const n of scene.nodes) {
    const wanted = `${n.character ? "600 " : ""}13px ${style.font}`;
    if (wanted !== font) ctx.font = font = wanted;
    ctx.fillStyle = n.dead ? style.muted : style.text;
    const y = n.at.y + 5;
    ctx.fillText(n.name, n.at.x, y);
    if (n.dead) {
      const w = ctx.measureText(n.name).width;
      ctx.fillRect(n.at.x - w / 2, y - 4.5, w, 1);
    }
  }
}
