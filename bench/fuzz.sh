#!/usr/bin/env bash
# Usage: bench/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Runs the fuzz targets (fuzz/) for as long as asked, 600 s each unless told,
# and prints each target's executions and findings (kept under
# build-fuzz/findings/<target>/). Fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
exec fuzz/run.sh "$seconds" "$@"
