#!/usr/bin/env bash
# The word diff of a rewritten 2 000-word fragment, and the largest fragment
# still diffed word by word with all its changes applied in place. Pure
# computation: no host needed. Optional argument: rounds (7).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tools.sh
echo "== word diff =="
node build/tools/word_diff_bench.mjs build-bench/word-diff-work "${1:-7}"
