#!/usr/bin/env bash
# Builds the Debian package OUTDIR/kalamo_<version>_<arch>.deb from a built
# program: the files go into a staging root through scripts/install.sh, the
# dependencies come from the binary (dpkg-shlibdeps), and dpkg-deb packs it.
#   scripts/deb.sh BINARY OUTDIR
# The maintainer is taken from DEBFULLNAME and DEBEMAIL when they are set.
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${1:?binary}"
outdir="${2:?output folder}"
app_id=pl.kalamo.Kalamo

version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' host/src/core/identity.h)
[[ -n "$version" ]] || { echo "deb: no version in host/src/core/identity.h" >&2; exit 1; }
# The changelog's date is the release's, as the metainfo records it.
release_date=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" packaging/$app_id.metainfo.xml)
[[ -n "$release_date" ]] || { echo "deb: packaging/$app_id.metainfo.xml has no release $version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
maintainer="${DEBFULLNAME:-Zespół Kalamo} <${DEBEMAIL:-kontakt@kalamo.pl}>"

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
work=$(mktemp -d "$outdir/.deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/root"
DESTDIR="$stage" scripts/install.sh /usr "$binary" >/dev/null
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/kalamo"

doc="$stage/usr/share/doc/kalamo"
install -d "$doc"
install -m644 packaging/debian/copyright "$doc/copyright"
{
  echo "kalamo ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "$release_date 12:00")"
} | gzip -9n >"$doc/changelog.gz"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f ! -path "$stage/usr/bin/*" -exec chmod 644 {} +

# Depends are the libraries the binary links, as dpkg-shlibdeps reads them; the
# Recommends are services found at run time: the Polish spelling dictionary,
# a Polish voice for reading aloud and a keyring for the AI key.
# dpkg-shlibdeps reads the package list of a source tree: give it a minimal one.
mkdir -p "$work/src/debian"
printf 'Source: kalamo\n\nPackage: kalamo\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -e"$stage/usr/bin/kalamo" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
[[ -n "$depends" ]] || { echo "deb: dpkg-shlibdeps found no dependencies" >&2; cat "$work/shlibdeps.log" >&2; exit 1; }

install -d "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: kalamo
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: hunspell-pl, speech-dispatcher-espeak-ng, gnome-keyring
Section: editors
Priority: optional
Description: writing environment for novels
 Kalamo is a desktop program for writing novels, with a Polish user
 interface. A whole novel lives in one SQLite file (*.kalamo): its acts,
 chapters and scenes, each scene's plan, text, revisions and alternative
 versions, the cards of characters and places, plot threads and
 structures, world maps and the daily word count.
 .
 Scenes are planned on a board of cards, threads and a timeline; prose
 checks mark repetitions and long sentences; backups are taken on opening,
 on closing and every 30 minutes; manuscripts export to DOCX, Markdown and
 plain text. An optional AI assistant, working with the author's own key,
 comments, drafts and checks consistency, and never changes the text
 without the author's consent.
CONTROL

deb="$outdir/kalamo_${version}_$arch.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$work/kalamo.deb" >/dev/null
mv -f "$work/kalamo.deb" "$deb"
echo "$deb"
