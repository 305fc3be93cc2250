#!/usr/bin/env bash
# Backup and restore of a 100 MB project against cp + sync of the same file
# and `sqlite3 SRC ".backup DST"`, medians with their spread.
# Builds what it needs into build-bench/ and prints its figures.
# Optional arguments: size in MB (100), rounds (5).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S host -B build-bench -DCMAKE_BUILD_TYPE=Release -DKALAMO_BENCH=ON -DKALAMO_TESTS=OFF \
  -DKALAMO_UI_DIST="$(pwd)/build/ui-dist" >/dev/null
cmake --build build-bench -j "$(nproc)" --target backup_bench >/dev/null
echo "== backup =="
build-bench/bench/backup_bench build-bench/backup-work "${1:-100}" "${2:-5}"
