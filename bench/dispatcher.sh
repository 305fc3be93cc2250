#!/usr/bin/env bash
# A db_query of 10 000 rows x 5 text columns through the host's dispatcher
# against the sqlite3 C API alone, in the same run. Builds into build-bench/.
# Optional arguments: rows (10000), rounds (31).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S host -B build-bench -DCMAKE_BUILD_TYPE=Release -DKALAMO_BENCH=ON -DKALAMO_TESTS=OFF \
  -DKALAMO_UI_DIST="$(pwd)/build/ui-dist" >/dev/null
cmake --build build-bench -j "$(nproc)" --target dispatcher_bench >/dev/null
echo "== dispatcher =="
build-bench/bench/dispatcher_bench build-bench/dispatcher-work "${1:-10000}" "${2:-31}"
