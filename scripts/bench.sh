#!/usr/bin/env bash
# Runs every benchmark script under bench/ (each prints its own figures), then
# gathers their FIGURE and POINT lines into build/bench/report.md and a plot
# of time against novel size (build/bench/sizes.png).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"
rm -f "$out"/*.log
failed=()
for b in bench/*.sh; do
  [[ "$b" == bench/figure.sh ]] && continue
  echo "== $b =="
  log="$out/$(basename "$b" .sh).log"
  bash "$b" 2>&1 | tee "$log" || failed+=("$b")
done
node bench/report.mjs "$out" "${failed[@]+"${failed[@]}"}"
((${#failed[@]} == 0))
