// Where the relation map's drawing lands on screen and what lies under the
// pointer: the view box fitted into the element the way an SVG view box is
// (whole, centred, proportions kept), and nodes hit as the boxes they are drawn as.
import { NODE_HEIGHT, type ViewBox } from "../data/relmap";
import type { Point } from "../data/relmap_layout";

/** Screen = map × scale + offset, in CSS pixels of the element. */
export interface Transform {
  scale: number;
  dx: number;
  dy: number;
}

/** The transform that shows the whole view box in an element of width × height, centred. */
export function viewTransform(view: ViewBox, width: number, height: number): Transform {
  if (width <= 0 || height <= 0 || view.w <= 0 || view.h <= 0) return { scale: 1, dx: -view.x, dy: -view.y };
  const scale = Math.min(width / view.w, height / view.h);
  return {
    scale,
    dx: (width - view.w * scale) / 2 - view.x * scale,
    dy: (height - view.h * scale) / 2 - view.y * scale,
  };
}

export const toScreen = (t: Transform, p: Point): Point => ({ x: p.x * t.scale + t.dx, y: p.y * t.scale + t.dy });

export const toMap = (t: Transform, p: Point): Point => ({ x: (p.x - t.dx) / t.scale, y: (p.y - t.dy) / t.scale });

/** The view moved so that the map slides by (dx, dy) screen pixels with the pointer. */
export function panned(view: ViewBox, t: Transform, dx: number, dy: number): ViewBox {
  return { ...view, x: view.x - dx / t.scale, y: view.y - dy / t.scale };
}

export interface NodeBox {
  id: string;
  at: Point;
  width: number;
}

/** Whether a map point lies on a node drawn at `at` with `width`. */
export function onNode(node: NodeBox, p: Point): boolean {
  return Math.abs(p.x - node.at.x) <= node.width / 2 && Math.abs(p.y - node.at.y) <= NODE_HEIGHT / 2;
}

/** The node under a map point: of overlapping ones, the one drawn last (on top); null on the background. */
export function hitNode(nodes: readonly NodeBox[], p: Point): string | null {
  for (let i = nodes.length - 1; i >= 0; i--) if (onNode(nodes[i]!, p)) return nodes[i]!.id;
  return null;
}

/** The view moved (not zoomed) just enough that a map point sits inside it with `margin` map units to spare. */
export function revealed(view: ViewBox, p: Point, margin: number): ViewBox {
  const m = Math.min(margin, view.w / 2, view.h / 2);
  const x = p.x - m < view.x ? p.x - m : p.x + m > view.x + view.w ? p.x + m - view.w : view.x;
  const y = p.y - m < view.y ? p.y - m : p.y + m > view.y + view.h ? p.y + m - view.h : view.y;
  return x === view.x && y === view.y ? view : { ...view, x, y };
}
