#!/usr/bin/env bash
# The manuscript and whole-project JSON exports in the real app's web view:
# big and series exported from the dialog (the save dialog answered at once),
# timed from the chosen path to "Zapisano:", with the peak memory and CPU time
# of the web process and the host. Needs build/kalamo
# and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "export: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/export
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null
node build/tools/fixture.mjs series "$work/series.kalamo" >/dev/null
sqlite3 "$work/big.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');"
sqlite3 "$work/series.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Series');"
echo "== manuscript and whole-project JSON export in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/export.mjs "$PWD/build/kalamo" "$work/big.kalamo" "$work/series.kalamo" "$work"
