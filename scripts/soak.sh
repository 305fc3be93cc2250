#!/usr/bin/env bash
# The long reliability runs, outside `make test`: the app is killed again and
# again while it types and saves (cycles: SOAK_CYCLES, default 50).
set -euo pipefail
cd "$(dirname "$0")/.."
sandbox=$(mktemp -d /tmp/kalamo-soak.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node e2e/soak/kill_while_writing.mjs "$(pwd)/build/kalamo" "${SOAK_CYCLES:-50}"
