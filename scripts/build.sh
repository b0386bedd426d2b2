#!/usr/bin/env bash
# Configures and builds everything into ./build (extra CMake options pass through).
set -euo pipefail
cd "$(dirname "$0")/.."
# Tests on: a tool started with scripts/start-tool.sh may have configured this
# build without them.
scripts/configure.sh -DDORMIVO_BUILD_TESTS=ON "$@"
cmake --build build
