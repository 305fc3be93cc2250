#!/usr/bin/env bash
# Find and replace in the real app's web view on series: finding a common
# word over the whole novel, the preview, and applying about a thousand
# replacements from the click to the reloaded view, with the backup's time.
# Needs build/kalamo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "find and replace: build/kalamo is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/find-replace
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs series "$work/series.kalamo" >/dev/null
sqlite3 "$work/series.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'series');"
echo "== find and replace in the web view: series =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/find_replace.mjs "$PWD/build/kalamo" "$work/series.kalamo" series
