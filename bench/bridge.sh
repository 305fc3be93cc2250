#!/usr/bin/env bash
# The command bridge in the real web view: build/kalamo under Xvfb, driven by
# WebKitWebDriver, timed inside the page. Needs build/kalamo (make build).
# Optional arguments: app binary (build/kalamo), rounds (25).
set -euo pipefail
cd "$(dirname "$0")/.."
app=$(realpath "${1:-build/kalamo}")
if [[ ! -x $app ]]; then
  echo "bridge: $app is missing; run make build first" >&2
  exit 1
fi
echo "== bridge =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/bridge/bridge_bench.mjs "$app" "${2:-25}"
