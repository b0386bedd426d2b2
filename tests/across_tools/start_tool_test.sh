#!/usr/bin/env bash
# What a newcomer's start command does on a machine without a display while
# another X server holds :99: the tool's window comes up on a display the
# virtual X server picked itself, without Qt's warning about a missing runtime
# folder and leaving no folder behind; Novaroll that finds nothing new on a
# loopback update server ends as a normal end reads; the publisher prints its
# usage; and no tool's package list holds a package of the test set-up, while
# the list names what start-tool.sh adds without a display.
#   start_tool_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
holder=
starter=
web=
cleanup() {
  [ -z "$starter" ] || kill "$starter" 2>/dev/null || true
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  [ -z "$web" ] || kill "$web" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The test set-up's packages never come with a tool.
tests_only=$("$source_dir/scripts/install-deps.sh" --list tests)
for tool in Safrendo Setvanta Novaroll novaroll-publish; do
  listed=$("$source_dir/scripts/install-deps.sh" --list "$tool" display)
  both=$(comm -12 <(sort -u <<<"$listed") <(sort -u <<<"$tests_only") | tr '\n' ' ')
  [ -z "$both" ] || fail "$tool would install test packages: $both"
done
# What start-tool.sh adds without a display is named beside a window tool's list.
for package in $("$source_dir/scripts/install-deps.sh" --list display); do
  "$source_dir/scripts/install-deps.sh" --list Safrendo 2>&1 >/dev/null | grep -qw -- "$package" ||
    fail "install-deps.sh --list Safrendo does not name $package, which start-tool.sh adds"
done

# Another X server on :99, unless one is there already.
if ! xdpyinfo -display :99 >/dev/null 2>&1; then
  Xvfb :99 -nolisten tcp >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 100); do
    xdpyinfo -display :99 >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
xdpyinfo -display :99 >/dev/null 2>&1 || fail "no X server could be put on :99"

# Qt's X11 keyboard library strndup()s a name that has no NUL within the
# length given, as strndup allows; the sanitizers' strict string check takes
# that read for an overflow before the window can open.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS strict_string_checks=0"

# No runtime folder, as in an SSH session or a container; whatever the command
# makes with mktemp lands in $work/tmp, where the test sees what is left.
mkdir "$work/tmp"
start=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$work/tmp"
  "$source_dir/scripts/start-tool.sh" --no-setup --build-dir "$build_dir")
# Lines a person would take for a fault: Qt's English warnings, a failure.
no_alarm() {
  ! grep -E "QStandardPaths|XDG_RUNTIME_DIR|without a window|failed|error|失败" "$1" ||
    fail "$2 printed the lines above: $(cat "$1")"
}
nothing_left() {
  [ -z "$(ls -A "$work/tmp")" ] || fail "$1 left in TMPDIR: $(ls -la "$work/tmp")"
}

# Novaroll is left out: started, it would ask the update server.
for tool in Safrendo Setvanta; do
  out=$work/$tool.out
  # env runs the script in its own place: this is the script's id, and
  # stopping it stops the tool and its display.
  "${start[@]}" "$tool" >"$out" 2>&1 &
  starter=$!
  for _ in $(seq 600); do
    grep -q "window is up" "$out" && break
    kill -0 "$starter" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^$tool's window is up on the virtual X display :[0-9]" "$out" ||
    fail "$tool: $(cat "$out")"
  ! grep -q "display :99\\." "$out" || fail "$tool took the display :99 another server holds"
  kill "$starter"
  wait "$starter" 2>/dev/null || true
  starter=
  display=$(sed -n "s/^$tool's window is up on the virtual X display \(:[0-9]*\)\.$/\1/p" "$out")
  ! xdpyinfo -display "$display" >/dev/null 2>&1 || fail "$tool's display $display outlived the start command"
  no_alarm "$out" "$tool"
  nothing_left "$tool"
done

# Novaroll against an update server on loopback that has nothing new: it
# finds nothing to do, starts the main program and ends by itself, which the
# command reports as the normal end it is.
served=$work/served/update/QV_Lodvik
mkdir -p "$served"
: >"$served/QV_Lodvik.htm"
printf '2026-01-05\r\n' >"$served/Date.txt"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/served" 0 >"$work/web.out" 2>&1 &
web=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/web.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the update server did not start: $(cat "$work/web.out")"
# A program folder of its own (a tool's folder is its executable's), with a
# main program that says it was started.
program=$work/build/Dormivo
mkdir -p "$program/log" "$program/update"
cp "$build_dir/Dormivo/Novaroll" "$program/Novaroll"
printf '[UPDATE]\r\nUpdateHost=127.0.0.1:%s\r\n' "$port" >"$program/MySet.ini"
printf '#!/bin/sh\ntouch "$(dirname "$0")/main-program-started"\n' >"$program/QV_Lodvik.exe"
chmod +x "$program/QV_Lodvik.exe"
code=0
timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" \
  "$source_dir/scripts/start-tool.sh" --no-setup --build-dir "$work/build" Novaroll \
  >"$work/novaroll.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "start-tool.sh Novaroll exited $code: $(cat "$work/novaroll.out")"
grep -q "^Novaroll has finished its update run" "$work/novaroll.out" ||
  fail "Novaroll's end reads: $(cat "$work/novaroll.out")"
no_alarm "$work/novaroll.out" "Novaroll"
nothing_left "Novaroll"
grep -q "GET /update/QV_Lodvik/QV_Lodvik.htm" "$work/web.out" ||
  fail "Novaroll did not ask the loopback server: $(cat "$work/web.out")"
for _ in $(seq 100); do
  [ -e "$program/main-program-started" ] && break
  sleep 0.1
done
[ -e "$program/main-program-started" ] || fail "Novaroll did not start the main program"

"${start[@]}" novaroll-publish >"$work/publish.out" 2>&1 || true
grep -q "novaroll-publish keygen" "$work/publish.out" ||
  fail "the publisher printed: $(cat "$work/publish.out")"
echo "each tool starts on a display of its own, Novaroll ends as normal and the publisher prints its usage"
