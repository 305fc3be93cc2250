#!/usr/bin/env bash
# The host tests under AddressSanitizer and UndefinedBehaviorSanitizer with
# the leak check on, built into build/host-asan (only the test program and
# the harness it starts). Any finding stops the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/host-asan"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S host -B "$build" -DKALAMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DKALAMO_UI_DIST="$root/build/ui-dist" >/dev/null
fi
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/host/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --build "$build" -j "$(nproc)" --target kalamo_host_tests
# Left to the plain host layer: the speech daemon's real voice list. libspeechd
# reads the ~50 000 lines espeak-ng lists in small string steps, which under
# the sanitizer's checked string functions took over two minutes here.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^SpeechDispatcherTest\.EspeakNgOffersAPolishVoice$'
