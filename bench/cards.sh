#!/usr/bin/env bash
# Cards, relation map and plan board: loading series' cards into the state,
# filtering a list of 1 000 characters key by key, laying out 150 characters
# with 400 relations, and the board's shown tree over big. Needs
# build/kalamo-harness. Optional argument: rounds (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo-harness ]]; then
  echo "cards: build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
echo "== cards, relation map, plan board =="
node build/tools/cards_bench.mjs build-bench/cards-work "${1:-7}"
