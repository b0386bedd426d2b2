#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds one tool (only it and its libraries)
# and starts it from the program folder build/Dormivo/, where the three tools
# share one MySet.ini.
#   scripts/start-tool.sh Safrendo|Setvanta|Novaroll
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-}
case "$tool" in
  Safrendo | Setvanta | Novaroll) ;;
  *)
    echo "usage: $0 Safrendo|Setvanta|Novaroll" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh
scripts/configure.sh
cmake --build build --target "$tool"
program=build/Dormivo/$tool

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

# No display: run a virtual one and say how to look at it.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
cat <<MSG
No display here: $tool runs on the virtual X display :$display.
  See it live:  x11vnc -display :$display -localhost  (Debian x11vnc), then a VNC viewer on port 5900
  Screenshot:   xwd -display :$display -root -silent | convert xwd:- $tool.png  (Debian x11-apps, imagemagick)
  Stop it:      Ctrl+C here
Or run this command in a terminal of a desktop session to get the window on your screen.
MSG
DISPLAY=":$display" "$program" &
tool_pid=$!
trap 'kill "$tool_pid" 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT INT TERM
wait "$tool_pid"
