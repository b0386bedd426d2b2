#!/usr/bin/env bash
# Builds the SQL Server backup and restore worker tests with ThreadSanitizer
# into ./build-tsan and runs them. Qt and the ODBC drivers are not built with
# the sanitizer; tests/tsan.supp names the few reports from inside them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
cmake -S . -B build-tsan -G Ninja -DDORMIVO_TSAN=ON ${DORMIVO_LAUNCHER[@]+"${DORMIVO_LAUNCHER[@]}"} >/dev/null
# The backup and restore workers: the window's SqlWorkerTest and the restore's
# own test of logic.
workers=(build-tsan/tests/backup/window/SqlWorkerTest build-tsan/tests/backup/sql/SqlRestoreWorkerTest)
run_phase "build under ThreadSanitizer" cmake --build build-tsan --target SqlWorkerTest SqlRestoreWorkerTest
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
# Only the suites of the worker tests: nothing else is built in build-tsan.
suites=$(for program in "${workers[@]}"; do
  QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests; done |
  grep -v '^ ' | sed 's/\..*//' | sort -u | paste -sd '|')
run_phase "tests under ThreadSanitizer" run_tests build-tsan -R "^(${suites})\\."
