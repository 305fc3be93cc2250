#!/usr/bin/env bash
# Installs what Kalamo needs to build, run and test, and nothing twice:
# Debian packages (only when one is missing) and the interface's npm packages
# (only when package-lock.json changed since the last install).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libsqlite3-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev sqlite3 brotli
  xvfb xauth webkit2gtk-driver dbus dbus-x11 gnome-keyring libsecret-tools
  imagemagick xdotool x11-utils fonts-dejavu fonts-noto-color-emoji fonts-symbola fonts-droid-fallback hunspell-pl
  libreoffice-writer-nogui pandoc xclip poppler-utils python3-docx epubcheck fonts-liberation2
  python3 libzip-dev manuskript gnuplot-nox
  speech-dispatcher speech-dispatcher-espeak-ng espeak-ng-data libspeechd-dev
  clang libclang-rt-dev llvm
  appstream desktop-file-utils shared-mime-info libglib2.0-bin lintian dpkg-dev xdg-utils
  nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node comes with the machine on some systems; take Debian's only when none is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

stamp=ui/node_modules/.kalamo-lock-stamp
if [[ ! -f "$stamp" ]] || ! cmp -s ui/package-lock.json "$stamp"; then
  echo "setup: npm ci"
  (cd ui && npm ci --no-audit --no-fund --ignore-scripts)
  cp ui/package-lock.json "$stamp"
fi
