#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --tests
ctest --test-dir build --output-on-failure -j2 --timeout 600
scripts/test-tsan.sh
scripts/test-asan.sh
