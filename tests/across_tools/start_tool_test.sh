#!/usr/bin/env bash
# What a newcomer's start command does on a machine without a display while
# another X server holds :99: the tool's window comes up on a display the
# virtual X server picked itself, the publisher prints its usage, and no
# tool's package list holds a package of the test set-up.
#   start_tool_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
holder=
starter=
cleanup() {
  [ -z "$starter" ] || kill "$starter" 2>/dev/null || true
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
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

start=(env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/scripts/start-tool.sh" --no-setup --build-dir "$build_dir")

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
done

"${start[@]}" novaroll-publish >"$work/publish.out" 2>&1 || true
grep -q "novaroll-publish keygen" "$work/publish.out" ||
  fail "the publisher printed: $(cat "$work/publish.out")"
echo "each tool starts on a display of its own and the publisher prints its usage"
