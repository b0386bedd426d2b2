#!/usr/bin/env bash
# Builds the three tools and packs the program folder as build/Dormivo.tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
scripts/install-deps.sh "${DORMIVO_TOOLS[@]}"
scripts/configure.sh
cmake --build build --target "${DORMIVO_TOOLS[@]}"
(cd build && cpack -G TGZ >/dev/null)
echo "Packed build/Dormivo.tar.gz"
