#!/usr/bin/env bash
# The timeline of series (2 400 scenes, hundreds of character columns) in the
# real app's web view under Xvfb: scrolling, dragging over rows, and drops.
# Needs build/kalamo and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "timeline view: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/timeline-view
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs series "$work/series.kalamo" >/dev/null
sqlite3 "$work/series.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Series');"
echo "== timeline of series in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/timeline_view.mjs "$PWD/build/kalamo" "$work/series.kalamo"
