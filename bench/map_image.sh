#!/usr/bin/env bash
# Loading a 4800 × 3000 map picture in the real app's web view: a drawn map
# as PNG and a grainy scan as JPEG, each loaded five times through the file
# input; the time to the reduced picture on screen and the longest task on the
# page's thread. Needs build/kalamo and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "map image: build/kalamo is missing; run make build first" >&2
  exit 1
fi
work=build-bench/map-image
rm -rf "$work" && mkdir -p "$work"
convert -size 4800x3000 gradient:#2f6f8f-#e9d8a6 -fill '#8a5a2b' -draw "circle 2400,1500 2400,2400" \
  -fill none -stroke '#333' -strokewidth 6 -draw "polyline 100,100 900,700 1800,400 3000,2200 4700,2900" "$work/mapa.png"
convert -size 2400x1500 xc:'#b89f72' +noise Gaussian -resize 4800x3000! -quality 90 "$work/skan.jpg"
echo "== map picture reduction in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/map_image.mjs "$PWD/build/kalamo" "$PWD/$work/mapa.png" "$PWD/$work/skan.jpg"
