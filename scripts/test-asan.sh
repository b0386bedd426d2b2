#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs the whole suite there, leak detection on. Only the
# tests and what they start are built (not the benchmarks). tests/lsan.supp
# names the leaks that come from inside libraries, tests/asan.supp their other
# errors. Then the fuzz targets run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
# Unoptimised, with line tables only: under the sanitizers -O0 compiles in
# about half the time of -O1, the suite runs about as long, and the reports
# still name file and line.
cmake -S . -B build-asan -G Ninja -DDORMIVO_ASAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1" ${DORMIVO_LAUNCHER[@]+"${DORMIVO_LAUNCHER[@]}"} >/dev/null
run_phase "build under AddressSanitizer" cmake --build build-asan --target tests/all
# The unattended backup tests start the tool under faketime, whose library is
# preloaded ahead of the sanitizer's runtime; it only answers the clock, so
# that order is harmless here.
# Some tests run a program as another user ("nobody"), whose sanitizer reads
# the suppressions too, and a checkout may sit in a folder only its owner
# may enter: they are read from a copy every user may read.
suppressions=$(mktemp -d)
trap 'rm -rf "$suppressions"' EXIT
cp tests/asan.supp tests/lsan.supp "$suppressions/"
chmod 755 "$suppressions"
chmod 644 "$suppressions"/*.supp
export ASAN_OPTIONS="suppressions=$suppressions/asan.supp detect_leaks=1 abort_on_error=1 detect_stack_use_after_return=1 strict_string_checks=1 verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp print_suppressions=0"
# The normal build's run noted how long each test took; with those times
# ctest starts the longest first instead of ending on one long test alone.
costs=Testing/Temporary/CTestCostData.txt
if [ -f "build/$costs" ] && [ ! -f "build-asan/$costs" ]; then
  mkdir -p "build-asan/$(dirname "$costs")"
  cp "build/$costs" "build-asan/$costs"
fi
run_phase "tests under AddressSanitizer" run_tests build-asan
# The fuzz targets (also under both sanitizers), 30 s each from their corpora.
run_phase "fuzz targets: build" fuzz/build.sh
run_phase "fuzz targets: runs" fuzz/run.sh 30
