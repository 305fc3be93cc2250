#!/usr/bin/env bash
# The long reliability runs, outside `make test`: the app is killed again and
# again while it types and saves (cycles: SOAK_CYCLES, default 50), and while
# an AI answer from the local stand-in service streams in and is stored
# (SOAK_AI_CYCLES, default 30), and while a DOCX export replaces an earlier
# one (SOAK_EXPORT_CYCLES, default 30), and while a whole-project JSON file is
# imported (SOAK_IMPORT_CYCLES, default 30) or exported over an earlier one
# (SOAK_JSON_EXPORT_CYCLES, default 30), and while a text file is appended to
# the open novel (SOAK_TEXT_IMPORT_CYCLES, default 30), and while a scene is
# split or merged with the next one (SOAK_SPLIT_CYCLES, default 30), and while
# a phrase is replaced across the novel or the replacement undone
# (SOAK_REPLACE_CYCLES, default 30), and while a scene's alternative version
# is made its current text (SOAK_SWAP_CYCLES, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
sandbox=$(mktemp -d /tmp/kalamo-soak.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" XDG_RUNTIME_DIR="$sandbox/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Runs a command on Xvfb inside a private session bus with an unlocked keyring.
in_session() {
  dbus-run-session -- bash -c '
    echo -n kalamo-soak | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"' _ "$@"
}

in_session node e2e/soak/kill_while_writing.mjs "$(pwd)/build/kalamo" "${SOAK_CYCLES:-50}"
in_session node e2e/soak/kill_while_answering.mjs "$(pwd)/build/kalamo" "${SOAK_AI_CYCLES:-30}"
in_session node e2e/soak/kill_while_exporting.mjs "$(pwd)/build/kalamo" "${SOAK_EXPORT_CYCLES:-30}"
in_session node e2e/soak/kill_while_exporting_json.mjs "$(pwd)/build/kalamo" "${SOAK_JSON_EXPORT_CYCLES:-30}"
in_session node e2e/soak/kill_while_importing.mjs "$(pwd)/build/kalamo" "${SOAK_IMPORT_CYCLES:-30}"
in_session node e2e/soak/kill_while_importing_text.mjs "$(pwd)/build/kalamo" "${SOAK_TEXT_IMPORT_CYCLES:-30}"
in_session node e2e/soak/kill_while_swapping.mjs "$(pwd)/build/kalamo" "${SOAK_SWAP_CYCLES:-30}"
in_session node e2e/soak/kill_while_splitting.mjs "$(pwd)/build/kalamo" "${SOAK_SPLIT_CYCLES:-30}"
in_session node e2e/soak/kill_while_replacing.mjs "$(pwd)/build/kalamo" "${SOAK_REPLACE_CYCLES:-30}"
# The timeline going back to book order clears every chrono key in one batch (SOAK_CHRONOLOGY_CYCLES, default 30).
in_session node e2e/soak/kill_while_clearing_chronology.mjs "$(pwd)/build/kalamo" "${SOAK_CHRONOLOGY_CYCLES:-30}"
# A second launch killed while it hands a file over to the running one (SOAK_HANDOVER_CYCLES, default 20).
in_session node e2e/soak/kill_while_handing_over.mjs "$(pwd)/build/kalamo" "${SOAK_HANDOVER_CYCLES:-20}"
