#!/usr/bin/env bash
# Checks what Kalamo gives the desktop and the package manager, against the
# program already built in build/: the AppStream metadata and the desktop
# entry validate, `make install` into a staging root makes *.kalamo files known
# as novels and Kalamo their program, and `make deb` builds a package that
# lintian accepts and whose binary runs. Prints one "ok"/"not ok" line a check.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
app_id=pl.kalamo.Kalamo
work=$(mktemp -d /tmp/kalamo-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

pass() { echo "ok - $1"; }
fail() {
  echo "not ok - $1"
  [[ -n "${2:-}" ]] && sed 's/^/    /' <<<"$2"
  failures=$((failures + 1))
}
# check NAME COMMAND...: passes when the command succeeds; shows its output when not.
check() {
  local name="$1" out
  shift
  if out=$("$@" 2>&1); then pass "$name"; else fail "$name" "$out"; fi
}
# expect NAME WANTED GOT
expect() {
  if [[ "$3" == "$2" ]]; then pass "$1"; else fail "$1" "wanted: $2"$'\n'"got:    $3"; fi
}

# --- the files as kept in the repository ---------------------------------------
check "the metainfo validates (appstreamcli validate --pedantic)" \
  appstreamcli validate --pedantic --no-net "packaging/$app_id.metainfo.xml"
desktop_report=$(desktop-file-validate "packaging/$app_id.desktop" 2>&1)
expect "the desktop entry validates without a remark" "" "$desktop_report"

version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' host/src/core/identity.h)
cmake_version=$(sed -n 's/^project(kalamo VERSION \([^ ]*\) .*/\1/p' host/CMakeLists.txt)
metainfo_version=$(python3 - "packaging/$app_id.metainfo.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
releases = ET.parse(sys.argv[1]).getroot().find("releases")
print(releases[0].get("version"))
PY
)
expect "the newest release in the metainfo is the program's version" "$version $version" "$metainfo_version $cmake_version"

# Every screenshot the metainfo names is kept here, with the size it states.
shots=$(python3 - "packaging/$app_id.metainfo.xml" <<'PY'
import os, struct, sys, xml.etree.ElementTree as ET
for image in ET.parse(sys.argv[1]).getroot().iter("image"):
    name = os.path.basename(image.text.strip())
    path = os.path.join("packaging/screenshots", name)
    if not os.path.isfile(path):
        print(f"{name}: missing"); continue
    with open(path, "rb") as f:
        head = f.read(24)
    width, height = struct.unpack(">II", head[16:24])
    if head[:8] != b"\x89PNG\r\n\x1a\n" or (str(width), str(height)) != (image.get("width"), image.get("height")):
        print(f"{name}: {width}x{height}, metainfo says {image.get('width')}x{image.get('height')}")
PY
)
expect "each screenshot is in packaging/screenshots at its stated size" "" "$shots"

# --- make install into a staging root --------------------------------------------
stage="$work/stage"
check "make install DESTDIR=… PREFIX=/usr" make --no-print-directory -o build install DESTDIR="$stage" PREFIX=/usr
share="$stage/usr/share"
check "the installed tree validates (appstreamcli validate-tree --strict)" \
  appstreamcli validate-tree --strict --pedantic --no-net "$stage"
missing=""
for path in bin/kalamo share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/mime/packages/$app_id.xml share/man/man1/kalamo.1.gz \
  share/icons/hicolor/{32x32,128x128}/apps/$app_id.png share/icons/hicolor/scalable/apps/$app_id.svg \
  share/icons/hicolor/128x128/mimetypes/application-x-kalamo.png; do
  [[ -f "$stage/usr/$path" ]] || missing+="$path "
done
expect "the install puts every file in place" "" "$missing"

# The desktop as a file manager sees it: the staged tree before the system's.
mime_env=(env XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$work/data-home" XDG_CURRENT_DESKTOP=GNOME)
"${mime_env[@]}" update-mime-database "$share/mime" >/dev/null 2>&1
mkdir -p "$work/files"
sqlite3 "$work/files/Noc nad rozlewiskiem.kalamo" 'CREATE TABLE node(id TEXT PRIMARY KEY); PRAGMA user_version = 9;'
cp "$work/files/Noc nad rozlewiskiem.kalamo" "$work/files/inna-baza.sqlite3"
cp "$work/files/Noc nad rozlewiskiem.kalamo" "$work/files/bez-rozszerzenia"
# A novel by its name; other SQLite files, named or not, stay SQLite files.
while IFS='|' read -r file wanted; do
  got=$("${mime_env[@]}" xdg-mime query filetype "$work/files/$file" 2>&1)
  expect "xdg-mime: $file is $wanted" "$wanted" "$got"
done <<'CASES'
Noc nad rozlewiskiem.kalamo|application/x-kalamo
inna-baza.sqlite3|application/vnd.sqlite3
bez-rozszerzenia|application/vnd.sqlite3
CASES
expect "xdg-mime: Kalamo opens novels" "$app_id.desktop" \
  "$("${mime_env[@]}" xdg-mime query default application/x-kalamo 2>&1)"

# A prefix off the usual PATH: the entry names the program by its full path.
check "make install PREFIX=/opt/kalamo" make --no-print-directory -o build install DESTDIR="$work/opt" PREFIX=/opt/kalamo
expect "the entry under /opt starts /opt/kalamo/bin/kalamo" "Exec=/opt/kalamo/bin/kalamo %f" \
  "$(grep '^Exec=' "$work/opt/opt/kalamo/share/applications/$app_id.desktop")"
check "the entry under /opt validates" desktop-file-validate "$work/opt/opt/kalamo/share/applications/$app_id.desktop"

# --- make deb ------------------------------------------------------------------
arch=$(dpkg --print-architecture)
deb="build/kalamo_${version}_$arch.deb"
rm -f "$deb"
check "make deb builds $deb" make --no-print-directory -o build deb
if [[ -f "$deb" ]]; then
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  missing=""
  for path in ./usr/bin/kalamo ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml \
    ./usr/share/mime/packages/$app_id.xml ./usr/share/icons/hicolor/128x128/apps/$app_id.png \
    ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/doc/kalamo/copyright; do
    grep -qxF "$path" <<<"$listing" || missing+="$path "
  done
  expect "dpkg-deb -c lists the binary, entry, metainfo, MIME type, icons and copyright" "" "$missing"

  # Depends come from the binary's libraries, so the web view's and SQLite's are there.
  depends=$(dpkg-deb -f "$deb" Depends)
  missing=""
  for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libsecret-1-0; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || missing+="$lib "
  done
  expect "Depends names the libraries the binary links" "" "$missing"

  lintian_out=$(lintian --no-cfg --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges')
  if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports no error" "$lintian_out"; else pass "lintian reports no error"; fi
  [[ -n "$lintian_out" ]] && sed 's/^/    lintian: /' <<<"$lintian_out"

  dpkg -x "$deb" "$work/unpacked"
  expect "the unpacked binary starts: kalamo --version" "Kalamo $version" \
    "$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$work/unpacked/usr/bin/kalamo" --version 2>&1)"
fi

if ((failures)); then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed"
