#!/usr/bin/env bash
# The data layer through kalamo-harness on generated novels: the generator's
# time per size, openNovel of big and series, the tree's reading order and
# titles over series, countText over Polish prose. Needs build/kalamo-harness.
# Optional argument: rounds (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo-harness ]]; then
  echo "data layer: build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
echo "== data layer =="
node build/tools/data_bench.mjs build-bench/data-work "${1:-7}"
