#!/usr/bin/env bash
# The whole-novel analyses: first, through kalamo-harness on typical, big and
# series, the summary status and the audit's estimate timed, the overview and
# plan outline sizes and series' summary batches; then the full audit of big
# in the real app's web view against the local stand-in service answering at
# once, typed over, and "Przerwij" mid-audit (which fails the run when any
# request follows it). The session bus gets an unlocked keyring of its own for
# the AI key. Needs build/kalamo and build/kalamo-harness. Optional argument:
# rounds of the harness figures (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "consistency: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
echo "== whole-novel analyses: what they work with =="
node build/tools/consistency_bench.mjs build-bench/consistency-work "${1:-7}"

work=build-bench/consistency-audit
rm -rf "$work" && mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null
sqlite3 "$work/big.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');"
export HOME="$PWD/$work/home" XDG_DATA_HOME="$PWD/$work/home/.local/share" XDG_RUNTIME_DIR="$PWD/$work/run"
echo "== full audit of big while typing, and \"Przerwij\", in the web view =="
dbus-run-session -- bash -c '
  echo -n kalamo-bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" node bench/consistency.mjs "$@"' _ "$PWD/build/kalamo" "$work/big.kalamo"
