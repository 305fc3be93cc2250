#!/usr/bin/env bash
# The text import in the real app's web view: big's text made into a DOCX by
# LibreOffice and imported through "Import tekstu" into a copy of series,
# timed from the chooser's answer to the reloaded tree. Needs build/kalamo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "text_import: build/kalamo is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/text_import
rm -rf "$work" && mkdir -p "$work"
for size in big series; do
  node build/tools/fixture.mjs "$size" "$work/$size.kalamo" >/dev/null
done
echo "== text import (DOCX) in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/text_import.mjs "$PWD/build/kalamo" "$work" "$work/big.kalamo" "$work/series.kalamo"
