// The force layout of the character relation map. Nodes the author placed by
// hand keep their places and only push and pull the others.

export interface Point {
  x: number;
  y: number;
}

export type Positions = Record<string, Point>;

export const LAYOUT_ROUNDS = 300;
const START_RADIUS = 220;
const START_JITTER = 10;
const REPULSION = 60000;
const MIN_DISTANCE_SQUARED = 100;
const EDGE_LENGTH = 170;
const EDGE_STRENGTH = 0.05;
const GRAVITY = 0.01;
const MAX_STEP = 30;

export interface LayoutInput {
  /** Node ids in a stable order; the i-th of n starts at angle 2πi/n. */
  ids: readonly string[];
  edges: readonly (readonly [string, string])[];
  /** Remembered positions: these nodes start and stay there. */
  fixed: Readonly<Positions>;
  /** Random numbers in [0, 1) for the start offsets. */
  random?: () => number;
  /** Rounds to run; the map always runs all 300. */
  rounds?: number;
}

const clamp = (v: number) => (v > MAX_STEP ? MAX_STEP : v < -MAX_STEP ? -MAX_STEP : v);

/** Positions of every node after the 300 rounds. */
export function layoutRelations({ ids, edges, fixed, random = Math.random, rounds = LAYOUT_ROUNDS }: LayoutInput): Positions {
  const n = ids.length;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  const free = new Uint8Array(n);
  const index = new Map<string, number>();
  ids.forEach((id, i) => {
    index.set(id, i);
    const at = Object.prototype.hasOwnProperty.call(fixed, id) ? fixed[id] : undefined;
    if (at) {
      xs[i] = at.x;
      ys[i] = at.y;
    } else {
      const angle = (2 * Math.PI * i) / n;
      xs[i] = START_RADIUS * Math.cos(angle) + random() * START_JITTER;
      ys[i] = START_RADIUS * Math.sin(angle) + random() * START_JITTER;
      free[i] = 1;
    }
  });
  const pairs: number[] = [];
  for (const [a, b] of edges) {
    const ia = index.get(a);
    const ib = index.get(b);
    if (ia !== undefined && ib !== undefined && ia !== ib) pairs.push(ia, ib);
  }

  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  for (let k = 0; k < rounds; k++) {
    fx.fill(0);
    fy.fill(0);
    for (let i = 0; i < n; i++) {
      for (let j = i + 1; j < n; j++) {
        const dx = xs[i] - xs[j];
        const dy = ys[i] - ys[j];
        const q = Math.max(MIN_DISTANCE_SQUARED, dx * dx + dy * dy);
        const push = REPULSION / q / Math.sqrt(q);
        fx[i] += dx * push;
        fy[i] += dy * push;
        fx[j] -= dx * push;
        fy[j] -= dy * push;
      }
    }
    for (let e = 0; e < pairs.length; e += 2) {
      const a = pairs[e];
      const b = pairs[e + 1];
      const dx = xs[b] - xs[a];
      const dy = ys[b] - ys[a];
      const c = Math.max(1, Math.sqrt(dx * dx + dy * dy));
      const pull = ((c - EDGE_LENGTH) * EDGE_STRENGTH) / c;
      fx[a] += dx * pull;
      fy[a] += dy * pull;
      fx[b] -= dx * pull;
      fy[b] -= dy * pull;
    }
    const cooling = 1 - k / LAYOUT_ROUNDS;
    for (let i = 0; i < n; i++) {
      if (!free[i]) continue;
      xs[i] += clamp(fx[i] - GRAVITY * xs[i]) * cooling;
      ys[i] += clamp(fy[i] - GRAVITY * ys[i]) * cooling;
    }
  }
  const out: Positions = {};
  ids.forEach((id, i) => (out[id] = { x: xs[i], y: ys[i] }));
  return out;
}
