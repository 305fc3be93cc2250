#!/usr/bin/env bash
# The threads mode of the plan over series (180 threads, 300 chapters) in the
# real app's web view under Xvfb: the matrix painted after "Wątki" is chosen,
# walked by keys and scrolled. Needs build/kalamo and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "threads view: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/threads-view
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs series "$work/series.kalamo" >/dev/null
sqlite3 "$work/series.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Series');"
echo "== threads mode in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/threads_view.mjs "$PWD/build/kalamo" "$work/series.kalamo"
