#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and starts the backup tool Safrendo.
# Its program folder (and so its MySet.ini) is build/backup/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: starting Safrendo under a virtual X display (xvfb-run)."
  exec xvfb-run -a build/backup/Safrendo
fi
exec build/backup/Safrendo
