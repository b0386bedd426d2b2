#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and starts the backup tool Safrendo
# from the program folder build/Dormivo/.
exec "$(dirname "$0")/start-tool.sh" Safrendo
