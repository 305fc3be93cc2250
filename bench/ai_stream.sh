#!/usr/bin/env bash
# The AI panel streaming an answer while the author types, in the real app's
# web view: the local stand-in service sends 50 pieces of text a second into
# the scene conversation of big while keystrokes go into the scene's editor.
# The session bus gets an unlocked keyring of its own for the AI key.
# Needs build/kalamo and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "AI stream: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/ai-stream
rm -rf "$work" && mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null
sqlite3 "$work/big.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');"
export HOME="$PWD/$work/home" XDG_DATA_HOME="$PWD/$work/home/.local/share" XDG_RUNTIME_DIR="$PWD/$work/run"
echo "== AI panel streaming while typing, in the web view =="
dbus-run-session -- bash -c '
  echo -n kalamo-bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ai_stream.mjs "$@"' _ "$PWD/build/kalamo" "$work/big.kalamo"
