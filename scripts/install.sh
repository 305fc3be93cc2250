#!/usr/bin/env bash
# Installs Kalamo under a prefix as a Linux desktop expects it:
# bin/kalamo, share/applications/*.desktop, share/icons/hicolor/{32x32,128x128,scalable}.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$1"
binary="$2"
app_id=pl.kalamo.Kalamo
install -Dm755 "$(readlink -f "$binary")" "$prefix/bin/kalamo"
install -Dm644 assets/icons/kalamo-32.png "$prefix/share/icons/hicolor/32x32/apps/$app_id.png"
install -Dm644 assets/icons/kalamo-128.png "$prefix/share/icons/hicolor/128x128/apps/$app_id.png"
install -Dm644 assets/icons/kalamo.svg "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
install -d "$prefix/share/applications"
cat > "$prefix/share/applications/$app_id.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Kalamo
GenericName=Writing environment
GenericName[pl]=Środowisko do pisania powieści
Comment=Kalamo — środowisko do pisania powieści
Exec=$prefix/bin/kalamo
Icon=$app_id
Terminal=false
Categories=Office;WordProcessor;
StartupWMClass=$app_id
DESKTOP
echo "Kalamo installed under $prefix"
