#!/usr/bin/env bash
# Configures and builds everything into ./build (extra CMake options pass through).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/configure.sh "$@"
cmake --build build
