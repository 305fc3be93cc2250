// The benchmark report: the FIGURE lines of every benchmark's log gathered
// into one table (figure, measured, target, met or missed) in report.md, and
// the POINT lines (time against novel size) drawn with gnuplot into sizes.png.
//
//   node bench/report.mjs OUT_DIR [FAILED_BENCH...]
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [dir, ...failed] = process.argv.slice(2);
if (!dir) {
  console.error("usage: report.mjs OUT_DIR [FAILED_BENCH...]");
  process.exit(2);
}

/** Whether a value meets a target written as `<= n` or `>= n`; null without a target. */
export function meets(value, target) {
  const m = /^\s*(<=|>=)\s*(-?[\d.]+)\s*$/.exec(target ?? "");
  if (!m) return null;
  return m[1] === "<=" ? value <= Number(m[2]) : value >= Number(m[2]);
}

const logs = readdirSync(dir).filter((f) => f.endsWith(".log")).sort();
const figures = [];
const points = [];
for (const log of logs) {
  for (const line of readFileSync(join(dir, log), "utf8").split("\n")) {
    const f = line.split("|");
    if (f[0] === "FIGURE" && f.length >= 5) figures.push({ bench: log.replace(/\.log$/, ""), name: f[1], value: Number(f[2]), unit: f[3], target: f[4], spread: f[5] ?? "" });
    if (f[0] === "POINT" && f.length >= 7) points.push({ quantity: f[1], novel: f[2], size: Number(f[3]), median: Number(f[4]), low: Number(f[5]), high: Number(f[6]) });
  }
}

const cell = (s) => String(s).replace(/\|/g, "\\|");
const shown = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : Math.abs(v) >= 10 ? v.toFixed(1) : v.toFixed(2));
const rows = figures.map((f) => {
  const met = meets(f.value, f.target);
  const target = f.target ? `${f.target.replace("<=", "≤").replace(">=", "≥")} ${f.unit}` : "—";
  return `| ${cell(f.name)} | ${shown(f.value)} ${f.unit}${f.spread ? ` (${cell(f.spread)})` : ""} | ${target} | ${met === null ? "—" : met ? "met" : "**missed**"} |`;
});
const missed = figures.filter((f) => meets(f.value, f.target) === false).length;
const withTarget = figures.filter((f) => meets(f.value, f.target) !== null).length;

let plotted = false;
if (points.length) {
  const quantities = [...new Set(points.map((p) => p.quantity))];
  const data = quantities
    .map((q) => points.filter((p) => p.quantity === q).sort((a, b) => a.size - b.size).map((p) => `${p.size} ${p.median} ${p.low} ${p.high} ${p.novel}`).join("\n"))
    .join("\n\n\n");
  writeFileSync(join(dir, "sizes.dat"), data + "\n");
  const plots = quantities.map((q, i) => `'sizes.dat' index ${i} using 1:2:3:4 with yerrorlines title '${q.replace(/'/g, "")}'`);
  const script = `set terminal pngcairo size 1000,640 font 'DejaVu Sans,11'
set output 'sizes.png'
set title 'Time against novel size (median, bars: lowest–highest)'
set xlabel 'novel size (MB)'
set ylabel 'time (ms)'
set logscale y
set key top left
set grid
plot ${plots.join(", \\\n  ")}
`;
  writeFileSync(join(dir, "sizes.gp"), script);
  try {
    execFileSync("gnuplot", ["sizes.gp"], { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
    plotted = true;
  } catch (e) {
    console.error(`report: the plot was not drawn (${String(e.stderr ?? e.message).trim()})`);
  }
}

const md = `# Benchmark report

${new Date().toISOString().slice(0, 16).replace("T", " ")} UTC · ${figures.length} figures, ${withTarget} with a target, ${missed} missed${failed.length ? ` · benchmarks that failed: ${failed.join(", ")}` : ""}

Timings are medians of repeated runs; the spread, where given, is lowest–highest of the runs.

| Figure | Measured | Target | Met |
|---|---|---|---|
${rows.join("\n")}
${plotted ? `\n![Time against novel size](sizes.png)\n\nOpen, save, search and export time against novel size (typical, big, series): sizes.png; its data in sizes.dat.\n` : ""}`;
writeFileSync(join(dir, "report.md"), md);
console.log(`\n== report: ${join(dir, "report.md")} ==`);
console.log(md);
