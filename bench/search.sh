#!/usr/bin/env bash
# Project search in the real app's web view: the index read after opening and
# queries typed key by key, on series (and big). Needs build/kalamo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "search: build/kalamo is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/search
rm -rf "$work" && mkdir -p "$work"
for size in big series; do
  node build/tools/fixture.mjs "$size" "$work/$size.kalamo" >/dev/null
  sqlite3 "$work/$size.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', '$size');"
done
for size in big series; do
  echo "== project search in the web view: $size =="
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
    node bench/search.mjs "$PWD/build/kalamo" "$work/$size.kalamo" "$size"
done
