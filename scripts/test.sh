#!/usr/bin/env bash
# Runs the test layers: host (CTest), ui (Vitest through kalamo-harness),
# e2e (the real app under Xvfb through WebKitWebDriver), package (desktop files,
# install tree and the .deb: scripts/test_package.sh). All of them by default.
# Every layer gets its own temporary HOME and XDG folders and a private
# D-Bus session with an unlocked keyring, so nothing of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
layers=("$@")
((${#layers[@]})) || layers=(host ui e2e package asan fuzz soak)

sandbox=$(mktemp -d /tmp/kalamo-test.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" XDG_CACHE_HOME="$sandbox/home/.cache" \
  XDG_CONFIG_HOME="$sandbox/home/.config" XDG_RUNTIME_DIR="$sandbox/run" KALAMO_TEST_SANDBOX="$sandbox"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Runs a command inside a private session bus with an unlocked keyring.
in_session() {
  dbus-run-session -- bash -c '
    echo -n kalamo-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec "$@"' _ "$@"
}

# Runs one layer, its output also kept for the summary at the end.
run_layer() {
  local layer="$1"
  case "$layer" in
    host) in_session ctest --test-dir build/host --output-on-failure -j "$(nproc)" ;;
    ui) (cd ui && in_session npx vitest run) ;;
    asan) in_session scripts/host_asan.sh ;;
    fuzz) scripts/fuzz.sh --short ;;
    e2e) in_session xvfb-run -a -s "-screen 0 1600x1000x24" node e2e/run.mjs "$root/build/kalamo" ;;
    # The kill soak's short form: a few cycles of typing, splitting and swapping versions (make soak runs the long one).
    soak) in_session xvfb-run -a -s "-screen 0 1600x1000x24" bash -c 'for run in "kill_while_writing 5" "kill_while_splitting 2" "kill_while_swapping 2"; do
            set -- $run; node "e2e/soak/$1.mjs" "$0" "$2" || exit 1; done' "$root/build/kalamo" ;;
    package) scripts/test_package.sh ;;
    *) echo "unknown layer: $layer" >&2; return 2 ;;
  esac
}

status=0
failed=()
for layer in "${layers[@]}"; do
  echo "== $layer =="
  if ! run_layer "$layer" 2>&1 | tee "$sandbox/$layer.log"; then
    status=1
    failed+=("$layer")
  fi
done

# The failures once more at the very end, where a long log's tail shows them.
if ((${#failed[@]})); then
  echo "== failed layers: ${failed[*]} =="
  for layer in "${failed[@]}"; do
    sed 's/\x1b\[[0-9;]*m//g' "$sandbox/$layer.log" |
      grep -E '(FAIL|Failed|failed|not ok|Error:|AssertionError|Timeout)' | grep -v ' 0 failed' | head -40 |
      sed "s/^/[$layer] /"
  done
fi
exit $status
