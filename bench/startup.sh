#!/usr/bin/env bash
# Start-up and memory of the real app launched as the author launches it:
# launch to the painted project list and to big's painted tree (medians of
# repeated runs), and the memory of its processes after opening big.
# Needs build/kalamo. STARTUP_RUNS sets the number of runs (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "startup: build/kalamo is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/startup
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null
sqlite3 "$work/big.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');"
echo "== start-up and memory of the app =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/startup.mjs "$PWD/build/kalamo" "$work/big.kalamo" "${STARTUP_RUNS:-7}"
