#!/usr/bin/env bash
# Starts Kalamo; says clearly when there is no display to show it on.
set -euo pipefail
app="$1"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Kalamo potrzebuje ekranu graficznego, a zmienna DISPLAY ani WAYLAND_DISPLAY nie jest ustawiona." >&2
  echo "Bez ekranu uruchom: xvfb-run -a make run" >&2
  exit 1
fi
exec "$app"
