#!/usr/bin/env bash
# Sets up a fresh Debian machine with what one tool needs (scripts/install-deps.sh
# holds the list per tool; nothing the tests need), builds only that tool and
# starts it from the program folder build/Dormivo/, where the three tools
# share one MySet.ini. novaroll-publish, the update publisher's tool, is built
# the same way and run with the given arguments (none: it prints its usage).
#   scripts/start-tool.sh [--no-setup [--build-dir DIR]] Safrendo|Setvanta|Novaroll|novaroll-publish [ARGUMENTS...]
# --no-setup starts what is built already (in DIR, build/ unless given): no
# packages, no build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
setup=yes
build_dir=build
if [ "${1:-}" = --no-setup ]; then
  setup=no
  shift
  if [ "${1:-}" = --build-dir ]; then
    build_dir=$2
    shift 2
  fi
fi
tool=${1:-}
if is_dormivo_tool "$tool"; then
  program=$build_dir/Dormivo/$tool
elif [ "$tool" = "$DORMIVO_PUBLISHER" ]; then
  program=$build_dir/publisher/$tool
else
  echo "usage: $0 [--no-setup [--build-dir DIR]] Safrendo|Setvanta|Novaroll|novaroll-publish [ARGUMENTS...]" >&2
  exit 2
fi
shift

if [ "$setup" = yes ]; then
  scripts/install-deps.sh "$tool"
  scripts/configure.sh
  cmake --build build --target "$tool"
fi
[ -x "$program" ] || {
  echo "start-tool.sh: $program is not built" >&2
  exit 1
}

if [ "$tool" = "$DORMIVO_PUBLISHER" ]; then
  [ $# -eq 0 ] || exec "$program" "$@"
  # Asked for nothing, it prints its usage (to standard error, and says it
  # was not used right); here that usage is what was asked for.
  "$program" --help 2>&1 || true
  exit 0
fi

answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

run_dir=
runtime_dir=
xvfb_pid=
tool_pid=
display=${DISPLAY:-}
shown=no
# Ends with the tool and the display gone, not only told to go, and the
# folders made here removed.
stop() {
  local pid
  for pid in $tool_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "$run_dir" ] || rm -rf "$run_dir"
  [ -z "$runtime_dir" ] || rm -rf "$runtime_dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

# Qt wants the user's runtime folder, which a desktop login makes; without one
# (an SSH or su session, a container, a service) every start printed Qt's
# English warning about XDG_RUNTIME_DIR. A private one stands in: mktemp makes
# it the user's alone (0700), and it goes when the tool ends.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR=$runtime_dir
fi

# Waits for the tool and says how it ended. Exit code 0 is its own normal end:
# its window was closed, or Novaroll finished its run (its window may be up
# too briefly to be seen, or not at all when another run was already busy).
# Only another code is a failure, and without a window seen it likely kept
# the window from opening at all.
wait_and_report() {
  local code
  set +e
  wait "$tool_pid"
  code=$?
  set -e
  tool_pid=
  if [ "$code" -eq 0 ]; then
    if [ "$tool" = Novaroll ]; then
      echo "Novaroll has finished its update run; log/update.log in the program folder says what it did."
    else
      echo "$tool has ended."
    fi
  elif [ "$shown" = yes ] || [ -z "$run_dir" ]; then
    echo "start-tool.sh: $tool ended with exit code $code." >&2
  else
    echo "start-tool.sh: $tool ended (exit code $code) without a window seen on $display." >&2
  fi
  exit "$code"
}

# On the display that is there: the tool takes this command's place, unless a
# runtime folder made here must be removed after it.
run_on_own_display() {
  [ -n "$runtime_dir" ] || exec "$program" "$@"
  "$program" "$@" &
  tool_pid=$!
  wait_and_report
}

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  run_on_own_display "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  # A display named but not there (a closed session, a display of another
  # machine) would end the tool at once; xdpyinfo asks it first.
  [ "$setup" = no ] || command -v xdpyinfo >/dev/null || scripts/install-deps.sh display
  if ! command -v xdpyinfo >/dev/null || answers "$DISPLAY"; then
    run_on_own_display "$@"
  fi
  echo "The display DISPLAY=$DISPLAY does not answer; $tool runs on a virtual display instead."
fi

# No display: a virtual one, on a number the X server picks itself and tells
# us once it accepts connections (-displayfd), so a display already held by
# another server, seen from here or not, is never taken twice.
[ "$setup" = no ] || scripts/install-deps.sh display
run_dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run_dir/display" 2>"$run_dir/xvfb.log" &
xvfb_pid=$!
number=
for _ in $(seq 300); do
  # The server writes the number and a newline in one go when it is ready.
  number=$(sed -n '1{/^[0-9][0-9]*$/p}' "$run_dir/display")
  [ -n "$number" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "start-tool.sh: the virtual display (Xvfb) did not start, so $tool cannot open its window." >&2
  tail -n 5 "$run_dir/xvfb.log" >&2
  exit 1
fi
display=:$number
for _ in $(seq 100); do
  answers "$display" && break
  sleep 0.1
done
if ! answers "$display"; then
  echo "start-tool.sh: the virtual display $display does not answer, so $tool is not started." >&2
  tail -n 5 "$run_dir/xvfb.log" >&2
  exit 1
fi

DISPLAY=$display "$program" "$@" &
tool_pid=$!
# Said only once the window is on the display: a mapped top-level window of
# the tool's program.
for _ in $(seq 600); do
  kill -0 "$tool_pid" 2>/dev/null || break
  # A window's line names its class as ("Program" "Application").
  for window in $(xwininfo -display "$display" -root -children 2>/dev/null |
    grep -F "(\"$tool\" " | awk '{print $1}'); do
    if xwininfo -display "$display" -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      shown=yes
    fi
  done
  [ "$shown" = yes ] && break
  sleep 0.1
done
if [ "$shown" = no ] && kill -0 "$tool_pid" 2>/dev/null; then
  echo "$tool runs on the virtual X display $display, but no window of it was seen within a minute."
fi
if [ "$shown" = yes ]; then
  cat <<MSG
$tool's window is up on the virtual X display $display.
  See it live:  x11vnc -display $display -localhost  (Debian x11vnc), then a VNC viewer on port 5900
  Screenshot:   xwd -display $display -root -silent | convert xwd:- $tool.png  (Debian x11-apps, imagemagick)
  Stop it:      Ctrl+C here
Or run this command in a terminal of a desktop session to get the window on your screen.
MSG
fi
wait_and_report
