#!/usr/bin/env bash
# Builds the fuzz targets with clang into ./build-fuzz (the tools' own gcc
# build in ./build is left alone). Only the targets and what they link are built.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDORMIVO_FUZZ=ON \
  -DDORMIVO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target fuzz/all
