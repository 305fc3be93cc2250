#!/usr/bin/env bash
# The manuscript view and the novel tree in the real app's web view: big with
# one chapter made of 40 scenes (about 20 000 words) opened and typed into,
# scene saves timed, and the tree of series drawn and scrolled. The saves are
# also timed with the data folder on tmpfs, where the disk flush costs
# nothing. Needs build/kalamo and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "writing view: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/writing-view
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null
node build/tools/fixture.mjs series "$work/series.kalamo" >/dev/null

# The first 40 scenes of the book, in reading order, become one chapter.
sqlite3 "$work/big.kalamo" <bench/forty_scenes.sql
sqlite3 "$work/big.kalamo" "DROP TABLE bench_order;"
sqlite3 "$work/series.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Series');"
echo "== manuscript view and tree in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/writing_view.mjs "$PWD/build/kalamo" "$work/big.kalamo" "$work/series.kalamo"
