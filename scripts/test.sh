#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the normal
# build's, the worker tests under ThreadSanitizer, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets. At
# the end, passed or not, it prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
DORMIVO_PHASE_LOG=$(mktemp)
export DORMIVO_PHASE_LOG
trap 'echo "Where the time went:"; print_phase_table; rm -f "$DORMIVO_PHASE_LOG"' EXIT
run_phase "installing packages" scripts/install-deps.sh
run_phase "build (with the tests)" scripts/build.sh --tests
run_phase "tests" run_tests build
scripts/test-tsan.sh
scripts/test-asan.sh
