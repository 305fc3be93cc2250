#!/usr/bin/env bash
# What the assistant is given, over the series novel with a summary on every
# scene: one scene's context and the novel overview. Needs
# build/kalamo-harness. Optional argument: rounds (7).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo-harness ]]; then
  echo "context: build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
echo "== assistant context =="
node build/tools/context_bench.mjs build-bench/context-work "${1:-7}"
