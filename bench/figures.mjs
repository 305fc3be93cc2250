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
 * max, whether it was met.
 */
export const msRow = (width, decimals = 1) => (what, ms, max) =>
  `  ${what.padEnd(width)} ${ms.toFixed(ms < 10 ? 2 : decimals).padStart(8)} ms` + (max ? `  (target ≤ ${max} ms: ${ms <= max ? "met" : "MISSED"})` : "");
