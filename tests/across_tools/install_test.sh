#!/usr/bin/env bash
# Packs the built program folder, installs it with scripts/install.sh into a
# temporary folder with a temporary XDG_DATA_HOME, and checks what a user's
# desktop would see: valid menu entries whose Exec starts the installed tools,
# and a second install that leaves the user's MySet.ini and data alone.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/pack" >/dev/null
package=$work/pack/Dormivo.tar.gz
[ -f "$package" ] || fail "no package at $package"

folder="$work/home/My Dormivo"  # a blank in the path, as users' folders have
export XDG_DATA_HOME=$work/data
"$source_dir/scripts/install.sh" --package "$package" "$folder" >/dev/null

for entry in dormivo-safrendo dormivo-setvanta dormivo-novaroll; do
  desktop=$XDG_DATA_HOME/applications/$entry.desktop
  [ -f "$desktop" ] || fail "$entry.desktop not written"
  desktop-file-validate "$desktop" || fail "$entry.desktop does not validate"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -s "$XDG_DATA_HOME/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
done
for folder_name in database log update; do
  [ -d "$folder/$folder_name" ] || fail "$folder_name/ missing"
done

# Exec, run as a desktop would, starts the installed tool: its running
# executable is the one in the folder. Novaroll is only looked at, since
# started it would ask the update server.
exec_of() { sed -n 's/^Exec=//p' "$XDG_DATA_HOME/applications/$1.desktop"; }
for pair in dormivo-safrendo:Safrendo dormivo-setvanta:Setvanta; do
  entry=${pair%%:*}
  tool=${pair##*:}
  (cd / && export QT_QPA_PLATFORM=offscreen && eval "exec $(exec_of "$entry")") >"$work/$tool.out" 2>&1 &
  pid=$!
  running=
  for _ in $(seq 100); do
    running=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    [ "$running" = "$folder/$tool" ] && break
    sleep 0.1
  done
  sleep 1
  alive=no
  kill -0 "$pid" 2>/dev/null && alive=yes
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$running" = "$folder/$tool" ] || fail "$entry runs '$running', not $folder/$tool"
  [ "$alive" = yes ] || fail "$tool ended at once: $(cat "$work/$tool.out")"
done
novaroll=$(exec_of dormivo-novaroll)
[ "$novaroll" = "\"$folder/Novaroll\"" ] || fail "Novaroll's Exec is $novaroll"
[ -x "$folder/Novaroll" ] || fail "Novaroll is not installed"

# The user's settings and data survive a second install byte for byte.
printf '\xef\xbb\xbf[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nACCBakPath=/srv/\xe5\xa4\x87\xe4\xbb\xbd \x81\r\n' \
  >"$folder/MySet.ini"
printf 'data' >"$folder/database/QV_Lodvik.dat"
printf 'log' >"$folder/log/backup.log"
cp "$folder/MySet.ini" "$work/MySet.before"
"$source_dir/scripts/install.sh" --package "$package" "$folder" >/dev/null
cmp "$folder/MySet.ini" "$work/MySet.before" || fail "a second install changed MySet.ini"
[ "$(cat "$folder/database/QV_Lodvik.dat")" = data ] || fail "database/ changed"
[ "$(cat "$folder/log/backup.log")" = log ] || fail "log/ changed"

# Uninstall takes the programs and menu entries and leaves the user's data.
"$source_dir/scripts/uninstall.sh" "$folder" >/dev/null
for entry in dormivo-safrendo dormivo-setvanta dormivo-novaroll; do
  [ ! -e "$XDG_DATA_HOME/applications/$entry.desktop" ] || fail "$entry.desktop left behind"
done
[ ! -e "$folder/Safrendo" ] || fail "Safrendo left behind"
cmp "$folder/MySet.ini" "$work/MySet.before" || fail "uninstall changed MySet.ini"
echo "install, second install and uninstall behave"
