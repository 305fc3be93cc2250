#!/usr/bin/env bash
# Canon validity over the series novel: 2 000 facts at each of its 2 400
# scenes, positions built once. Needs build/kalamo-harness. Optional
# argument: rounds (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo-harness ]]; then
  echo "canon: build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
echo "== canon validity =="
node build/tools/canon_bench.mjs build-bench/canon-work "${1:-7}"
