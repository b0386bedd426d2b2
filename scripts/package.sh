#!/usr/bin/env bash
# Builds the three tools and packs the program folder as build/Dormivo.tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh Safrendo Setvanta Novaroll
scripts/configure.sh
cmake --build build --target Safrendo Setvanta Novaroll
(cd build && cpack -G TGZ >/dev/null)
echo "Packed build/Dormivo.tar.gz"
