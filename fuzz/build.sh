#!/usr/bin/env bash
# Builds the fuzz targets with clang into ./build-fuzz (the tools' own gcc
# build in ./build is left alone). Only the targets and what they link are built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDORMIVO_FUZZ=ON \
  -DDORMIVO_BUILD_TESTS=OFF ${DORMIVO_LAUNCHER[@]+"${DORMIVO_LAUNCHER[@]}"} >/dev/null
cmake --build build-fuzz --target fuzz/all
