#!/usr/bin/env bash
# Configures ./build with Ninja (and ccache when there); extra CMake options pass through.
# Where GoogleTest is not installed (a machine set up for the tools alone by
# scripts/start-tool.sh or scripts/install.sh) the tests are left out, unless
# an option given here asks for them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
options=(${DORMIVO_LAUNCHER[@]+"${DORMIVO_LAUNCHER[@]}"})
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed' ||
  options+=(-DDORMIVO_BUILD_TESTS=OFF)
cmake -S . -B build -G Ninja ${options[@]+"${options[@]}"} "$@" >/dev/null
