#!/usr/bin/env bash
# Runs the libFuzzer targets of the linux-fuzz build for a bounded time each
# and fails when one of them finds a crash, a leak, a time-out or a
# mismatch. Each target starts from its seed corpus in the tree (read only)
# and works in a temporary folder that is removed afterwards; what a target
# finds is copied to build/linux-fuzz/fuzz-findings/<target>/ and named in
# the output.
#
#   tools/fuzz.sh [--seconds N] [--jobs N] [TARGET...]
#
# --seconds  how long each target runs (20)
# --jobs     targets run at once (3)
# TARGET     the targets to run (all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
jobs=3
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds$jobs" in *[!0-9]*) echo "fuzz.sh: --seconds and --jobs take whole numbers" >&2; exit 2 ;; esac

build=build/linux-fuzz
list=$build/fuzz-targets.txt
[ -f "$list" ] || { echo "fuzz.sh: $list is missing; build the linux-fuzz preset first" >&2; exit 2; }
if [ ${#targets[@]} -eq 0 ]; then
  while read -r name _; do targets+=("$name"); done < "$list"
fi

for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer /usr/bin/llvm-symbolizer-16 /usr/bin/llvm-symbolizer; do
  if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH=$symbolizer; break; fi
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

work=$(mktemp -d "${TMPDIR:-/tmp}/qvfuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_target() {
  local name=$1 corpus binary folder status
  corpus=$(awk -v n="$name" '$1 == n { print $2 }' "$list")
  binary=$PWD/$build/bin/$name
  if [ -z "$corpus" ] || [ ! -x "$binary" ]; then
    echo "fuzz.sh: no target $name" >&2
    return 1
  fi
  folder=$work/$name
  mkdir -p "$folder/corpus" "$folder/artifacts" "$folder/tmp"
  status=0
  (cd "$folder" && TMPDIR=$folder/tmp nice "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix="$folder/artifacts/" "$folder/corpus" "$corpus" >"$folder/log" 2>&1) ||
    status=$?
  if [ $status -ne 0 ] || [ -n "$(ls -A "$folder/artifacts")" ]; then
    local findings=$build/fuzz-findings/$name
    mkdir -p "$findings"
    cp "$folder"/artifacts/* "$findings"/ 2>/dev/null || true
    cp "$folder/log" "$findings/log"
    echo "== $name: FAILED (exit $status); findings and log in $findings"
    grep -E "ERROR|SUMMARY|fuzz[A-Za-z]*: |runtime error" "$folder/log" | head -20 || true
    return 1
  fi
  local runs
  runs=$(awk '/stat::number_of_executed_units/ { print $NF }' "$folder/log")
  echo "== $name: ${runs:-?} inputs in ${seconds} s, clean"
}

failed=0
running=0
for name in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ $failed -eq 0 ] || { echo "== fuzzing found faults" >&2; exit 1; }
echo "== fuzzing: ${#targets[@]} targets clean"
