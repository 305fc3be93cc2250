#!/usr/bin/env bash
# Installs Kalamo under a prefix as a Linux desktop expects it: the binary, its
# manual page, the desktop entry, the AppStream metadata, the MIME type of
# novels (*.kalamo) and the icons. DESTDIR (from the environment) stages the
# whole tree under another root, as packaging does.
#   scripts/install.sh PREFIX BINARY
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:?prefix}"
binary="${2:?binary}"
dest="${DESTDIR:-}"
root="$dest$prefix"
app_id=pl.kalamo.Kalamo

[[ -x "$binary" ]] || { echo "install: no program at $binary (run make build)" >&2; exit 1; }

install -Dm755 "$(readlink -f "$binary")" "$root/bin/kalamo"
for page in "man1:kalamo.1" "pl/man1:kalamo.pl.1"; do
  install -d "$root/share/man/${page%%:*}"
  gzip -9n <"packaging/${page#*:}" >"$root/share/man/${page%%:*}/kalamo.1.gz"
  chmod 644 "$root/share/man/${page%%:*}/kalamo.1.gz"
done

install -Dm644 packaging/$app_id.metainfo.xml "$root/share/metainfo/$app_id.metainfo.xml"
install -Dm644 packaging/$app_id.xml "$root/share/mime/packages/$app_id.xml"

# The desktop entry starts `kalamo` through PATH; a prefix whose bin folder is
# not on everyone's PATH gets the full path written in.
desktop="$root/share/applications/$app_id.desktop"
install -Dm644 packaging/$app_id.desktop "$desktop"
case "$prefix" in
  /usr | /usr/local) ;;
  *) sed -i "s|^Exec=kalamo |Exec=$prefix/bin/kalamo |" "$desktop" ;;
esac

# The program's icon also marks its novels in file managers.
icons="$root/share/icons/hicolor"
for size in 32 128; do
  install -Dm644 assets/icons/kalamo-$size.png "$icons/${size}x$size/apps/$app_id.png"
  install -Dm644 assets/icons/kalamo-$size.png "$icons/${size}x$size/mimetypes/application-x-kalamo.png"
done
install -Dm644 assets/icons/kalamo.svg "$icons/scalable/apps/$app_id.svg"
install -Dm644 assets/icons/kalamo.svg "$icons/scalable/mimetypes/application-x-kalamo.svg"

# A real install (not a staged one) makes the desktop see the new files at once.
if [[ -z "$dest" ]]; then
  if command -v update-mime-database >/dev/null; then update-mime-database "$prefix/share/mime"; fi
  if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$prefix/share/applications"; fi
  if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor"; fi
fi
echo "Kalamo installed under $dest$prefix"
