#!/usr/bin/env bash
# The whole-project JSON import in the real app's web view: the exports of
# big and series chosen from the project list, timed from the chooser's
# answer to the published project and to the imported novel's tree, with the
# web process's and the host's peak memory. Needs build/kalamo and
# build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "project_import: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/project_import
rm -rf "$work" && mkdir -p "$work"
for size in big series; do
  node build/tools/fixture.mjs "$size" "$work/$size.kalamo" >/dev/null
  node build/tools/project_json.mjs "$work/$size.kalamo" "$work/$size.json"
done
echo "== whole-project JSON import in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/project_import.mjs "$PWD/build/kalamo" "$work" "$work/big.json" "$work/series.json"
