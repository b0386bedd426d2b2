#!/usr/bin/env bash
# Usage: fuzz/run.sh SECONDS [TARGET...]
# Builds the fuzz targets and runs each for SECONDS, starting from its
# corpus in fuzz/corpus/<target>/ (read only: new inputs go to a scratch
# folder). Prints one line per target with its executions and findings, keeps
# the findings of the last run under build-fuzz/findings/<target>/, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
fuzz/build.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1"
# The settings targets write a file per input; memory keeps that from the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# One target's run; its line and, when it found something, the end of its
# log go to $scratch/<target>.said, printed once all have ended.
fuzz_one() {
  local target=$1 findings="build-fuzz/findings/$1" log="$scratch/$1.log" status=0 runs found
  rm -rf "$findings"
  mkdir -p "$findings" "$scratch/$target"
  # A finding stops the target; the rest of its time is not spent.
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" -timeout=30 -rss_limit_mb=2048 \
    "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  found=$(find "$findings" -type f | wc -l)
  echo "$target: ${runs:-?} executions in ${seconds} s, $found finding(s)" >"$scratch/$target.said"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    tail -n 60 "$log" >>"$scratch/$target.said"
    return 1
  fi
}

# Each target runs on one core, so as many run at once as there are cores;
# each still gets its whole time.
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do
  cat "$scratch/$target.said"
done
exit "$failed"
