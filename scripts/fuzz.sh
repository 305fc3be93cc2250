#!/usr/bin/env bash
# Fuzzes the host core with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (targets in host/fuzz/, built into build/host-fuzz).
#   scripts/fuzz.sh [target…]          long form: FUZZ_SECONDS per target
#                                      (default 3600), one target at a time
#   scripts/fuzz.sh --short [target…]  each target over its seed corpus only
# The long form keeps what it learns in build/fuzz/corpus/<target> and puts
# any crash, leak or timeout input in build/fuzz/findings/<target>/; each
# such input belongs in host/fuzz/corpus/<target>/ once its fault is mended.
# Prints per target: executions, coverage (cov/ft), crashes, leaks, timeouts.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

short=0
if [[ "${1:-}" == "--short" ]]; then short=1; shift; fi
targets=("$@")
((${#targets[@]})) || targets=(requests sql_bridge backup_names utf8 project_list manuskript)
seconds=${FUZZ_SECONDS:-3600}

build="$root/build/host-fuzz"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CXX=clang++ cmake -S host -B "$build" -DKALAMO_FUZZ=ON -DKALAMO_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" | grep -E 'error|warning' || true
for t in "${targets[@]}"; do [[ -x "$build/fuzz/fuzz_$t" ]] || { echo "fuzz: no target $t" >&2; exit 2; }; done

# The targets make their scratch folders under TMPDIR; all go when we end.
work=$(mktemp -d /tmp/kalamo-fuzz-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
rows=()
for t in "${targets[@]}"; do
  seeds="$root/host/fuzz/corpus/$t"
  dict=()
  [[ -f "$root/host/fuzz/dict/$t.dict" ]] && dict=(-dict="$root/host/fuzz/dict/$t.dict")
  log="$work/$t.log"
  if ((short)); then
    # Every seed once, including the inputs of faults already mended.
    "$build/fuzz/fuzz_$t" -runs=0 -timeout=30 "${dict[@]}" "$seeds" >"$log" 2>&1 && rc=0 || rc=$?
    findings=""
  else
    corpus="$root/build/fuzz/corpus/$t"
    findings="$root/build/fuzz/findings/$t"
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $t for ${seconds}s"
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "$seeds" >"$log" 2>&1 && rc=0 || rc=$?
  fi
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  [[ -n "$execs" ]] || execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  crashes=0 leaks=0 timeouts=0
  if [[ -n "$findings" ]]; then
    crashes=$(find "$findings" -name 'crash-*' -o -name 'oom-*' | wc -l)
    leaks=$(find "$findings" -name 'leak-*' | wc -l)
    timeouts=$(find "$findings" -name 'timeout-*' | wc -l)
  elif ((rc)); then
    grep -q 'LeakSanitizer' "$log" && leaks=1 || { grep -q 'ALARM: working on the last Unit' "$log" && timeouts=1 || crashes=1; }
  fi
  if ((rc || crashes || leaks || timeouts)); then
    status=1
    echo "fuzz: $t failed (exit $rc); the end of its log:"
    tail -40 "$log"
  fi
  rows+=("$(printf '%-14s %12s %8s %8s %8s %6s %9s' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$crashes" "$leaks" "$timeouts")")
done

printf '%-14s %12s %8s %8s %8s %6s %9s\n' target executions cov ft crashes leaks timeouts
printf '%s\n' "${rows[@]}"
exit $status
