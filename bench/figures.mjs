// Small statistics the browser benchmarks report with, and their report lines.

/** The middle value (the mean of the two middle ones for an even count). */
export const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** The value below which the share p of the values lies (nearest rank). */
export const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * p))];

/**
 * A report line maker: `row(what, ms, max)` gives the label padded to `width`,
 * the time (two decimals below 10 ms, `decimals` above) and, with a target
 * max, whether it was met, followed by the figure's line for the report
 * (named after the benchmark script).
 */
export const msRow = (width, decimals = 1) => (what, ms, max) =>
  `  ${what.padEnd(width)} ${ms.toFixed(ms < 10 ? 2 : decimals).padStart(8)} ms` +
  (max ? `  (target ≤ ${max} ms: ${ms <= max ? "met" : "MISSED"})\n${figureLine(`${benchName()}: ${what.trim()}`, ms, "ms", `<= ${max}`)}` : "");

const benchName = () => (process.argv[1] ?? "bench").replace(/^.*\//, "").replace(/\.mjs$/, "");

/**
 * A figure for the benchmark report, as one machine-readable line that
 * scripts/bench.sh collects into build/bench/report.md:
 * `FIGURE|name|value|unit|target|spread`, the target as `<= n` or `>= n`
 * (empty when there is none). bench/figure.sh writes the same line from shell.
 */
export const figureLine = (name, value, unit, target = "", spread = "") =>
  `FIGURE|${name.replace(/\|/g, "/")}|${Number(value.toFixed(3))}|${unit}|${target}|${spread}`;

/** The spread of timings for the report: lowest–highest of n runs. */
export const spread = (v, decimals = 1) =>
  `${Math.min(...v).toFixed(decimals)}–${Math.max(...v).toFixed(decimals)} (n=${v.length})`;

/**
 * A point of the report's plot (time against novel size):
 * `POINT|quantity|novel|size in MB|median ms|lowest ms|highest ms`.
 */
export const pointLine = (quantity, novel, sizeMb, v) =>
  `POINT|${quantity}|${novel}|${sizeMb.toFixed(1)}|${median(v).toFixed(2)}|${Math.min(...v).toFixed(2)}|${Math.max(...v).toFixed(2)}`;
