#!/usr/bin/env bash
# Runs every benchmark script under bench/ (each prints its own figures).
set -euo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  echo "== $b =="
  bash "$b"
done
