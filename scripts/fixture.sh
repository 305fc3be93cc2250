#!/usr/bin/env bash
# Writes a generated novel into a new project file:
#   scripts/fixture.sh typical|big|series OUT.kalamo
# (make fixture SIZE=… OUT=…). Sizes are in bench/ui/novel_sizes.ts.
set -euo pipefail
if (($# != 2)) || [[ -z $1 || -z $2 ]]; then
  echo "usage: make fixture SIZE=typical|big|series OUT=path.kalamo" >&2
  exit 2
fi
out=$(realpath -m -- "$2")
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo-harness ]]; then
  echo "fixture: build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
node build/tools/fixture.mjs "$1" "$out"
