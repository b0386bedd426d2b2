#!/usr/bin/env bash
# Packs the built program folder, installs it with scripts/install.sh and a
# nightly backup into a folder that is not there yet, in a fresh home, and
# checks what a user's desktop and systemd would see: valid menu entries whose
# Exec starts the installed tools, units that name the real folder and pass
# systemd's own check, a failure notice naming the reason, a second install
# that leaves the user's MySet.ini and data alone, and an uninstall that
# leaves exactly what it says it keeps.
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

export HOME=$work/home
mkdir "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
# A blank in the path, as users' folders have, reached through a link: the
# units must name the folder itself.
folder="$HOME/Programs/My Dormivo"
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" "$HOME/Programs"
"$source_dir/scripts/install.sh" --package "$package" "$HOME/Programs/My Dormivo" \
  --nightly 02:30 --keep 7 >"$work/install.out"
folder="$work/elsewhere/My Dormivo"
XDG_DATA_HOME=$HOME/.local/share
unit_dir=$HOME/.config/systemd/user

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

# The nightly units: the real folder, the time and the count asked for, the
# timer enabled, and systemd's own check of all three.
grep -qxF "ExecStart=\"$folder/Safrendo\" --backup --keep 7" "$unit_dir/safrendo-backup.service" ||
  fail "the service does not start $folder/Safrendo: $(grep ExecStart "$unit_dir/safrendo-backup.service")"
grep -qxF "OnFailure=safrendo-backup-failed.service" "$unit_dir/safrendo-backup.service" ||
  fail "the service tells nobody when it fails"
grep -qxF "TimeoutStartSec=6h" "$unit_dir/safrendo-backup.service" ||
  fail "a hung run would keep later nights from starting"
grep -qxF "OnCalendar=*-*-* 02:30:00" "$unit_dir/safrendo-backup.timer" || fail "the timer is not at 02:30"
[ "$(readlink "$unit_dir/timers.target.wants/safrendo-backup.timer")" = ../safrendo-backup.timer ] ||
  fail "the timer is not enabled"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
[ "$(systemctl --user is-enabled safrendo-backup.timer 2>&1)" = enabled ] ||
  fail "systemd does not see the timer enabled"
systemd-analyze --user verify "$unit_dir/safrendo-backup.service" \
  "$unit_dir/safrendo-backup.timer" "$unit_dir/safrendo-backup-failed.service" ||
  fail "systemd-analyze verify refuses the units"

# One failed night in the fresh folder, as the timer runs it: no backup
# folder is saved yet. The catalogue of backups remembers it.
(cd / && "$folder/Safrendo" --backup --keep 7) >"$work/night.out" 2>&1 &&
  fail "a night without a backup folder passed"
[ -s "$folder/backup-catalogue.sqlite" ] || fail "the failed night is not in the catalogue"

# The failure notice: its command as the unit runs it, with notify-send and
# journalctl standing in, names the reason from wherever the failed run left
# it, in valid UTF-8 (the notification service refuses anything else).
mkdir "$work/bin"
cat >"$work/bin/notify-send" <<'RECORDER'
#!/bin/sh
printf '%s\n' "$@" >"$NOTICE"
RECORDER
cat >"$work/bin/journalctl" <<'JOURNAL'
#!/bin/sh
case "$*" in *"_SYSTEMD_INVOCATION_ID=$JOURNAL_FOR"*) printf '%b' "$JOURNAL_LINES" ;; esac
JOURNAL
chmod +x "$work/bin/notify-send" "$work/bin/journalctl"
notice_command=$(sed -n 's/^ExecStart=//p' "$unit_dir/safrendo-backup-failed.service")
# invocation | journal lines | catalogue there | what the notice must name
while IFS='|' read -r invocation journal catalogue expected; do
  rm -f "$work/notice"
  [ "$catalogue" = yes ] || mv "$folder/backup-catalogue.sqlite" "$work/catalogue.away"
  (export PATH=$work/bin:$PATH NOTICE=$work/notice JOURNAL_FOR=4711 JOURNAL_LINES=$journal \
    MONITOR_INVOCATION_ID=$invocation MONITOR_SERVICE_RESULT=exit-code MONITOR_EXIT_STATUS=1
    eval "$notice_command") || fail "the notice command failed"
  [ "$catalogue" = yes ] || mv "$work/catalogue.away" "$folder/backup-catalogue.sqlite"
  [ -f "$work/notice" ] || fail "no notice was shown"
  grep -qF "$expected" "$work/notice" || fail "the notice says '$(cat "$work/notice")', not '$expected'"
  grep -qF "备份失败" "$work/notice" || fail "the notice does not say the backup failed"
  iconv -f UTF-8 -t UTF-8 "$work/notice" >/dev/null 2>&1 || fail "the notice is not UTF-8: $(od -c "$work/notice" | head)"
done <<'CASES'
4711|开始备份…\n备份失败：磁盘已满\n|yes|备份失败：磁盘已满
4711|备份失败：\xd5\xd2不到文件\n|yes|不到文件
4711|数据库备份成功！（已校验）\n第二份备份失败：无法连接 nas:22（连接被拒绝或不可达）（备份本身已保存并校验）\n|yes|第二份备份失败：无法连接 nas:22
4711||yes|备份到路径不能为空！（MySet.ini 的 DBBak/ACCBakPath）
||yes|Access 定时
||no|结束状态：exit-code（退出码 1）
CASES

# Exec, run as a desktop would, starts the installed tool: its running
# executable is the one in the folder. Novaroll is only looked at, since
# started it would ask the update server. They run with a home of their own,
# so what Qt and the font cache keep there is not taken for what install made.
exec_of() { sed -n 's/^Exec=//p' "$XDG_DATA_HOME/applications/$1.desktop"; }
for pair in dormivo-safrendo:Safrendo dormivo-setvanta:Setvanta; do
  entry=${pair%%:*}
  tool=${pair##*:}
  (cd / && export QT_QPA_PLATFORM=offscreen HOME=$work/tool-home && eval "exec $(exec_of "$entry")") >"$work/$tool.out" 2>&1 &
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

# --update-host writes its one key into the user's MySet.ini, every other byte
# kept (this file is UTF-8 with its mark, and holds a byte that is no
# character); a value the updater could not ask stops the install before
# anything changes.
"$source_dir/scripts/install.sh" --package "$package" "$folder" \
  --update-host " https://update.example.lan:8443 " >"$work/install.out"
printf '[UPDATE]\r\nUpdateHost=https://update.example.lan:8443\r\n' >>"$work/MySet.before"
cmp "$folder/MySet.ini" "$work/MySet.before" ||
  fail "--update-host wrote: $(od -c "$folder/MySet.ini" | tail -n 5)"
grep -qF "升级服务器：https://update.example.lan:8443（已写入 $folder/MySet.ini）" "$work/install.out" ||
  fail "install.sh --update-host says: $(cat "$work/install.out")"
touch -d '2020-01-01' "$folder/Setvanta"
if "$source_dir/scripts/install.sh" --package "$package" "$folder" \
  --update-host "update.example.lan/updates" >"$work/install.out" 2>"$work/install.err"; then
  fail "install.sh took an update server with a path"
fi
grep -qF "升级服务器地址“update.example.lan/updates”无法使用：只能写主机名和端口，不能带路径" "$work/install.err" ||
  fail "a refused update server is said as: $(cat "$work/install.err")"
cmp "$folder/MySet.ini" "$work/MySet.before" || fail "a refused update server changed MySet.ini"
[ "$(stat -c %Y "$folder/Setvanta")" = "$(date -d 2020-01-01 +%s)" ] ||
  fail "a refused update server still replaced the programs"

# --second-copy has the backup tool write the target into DBBak, the other
# keys kept; a target it cannot read stops the install before anything changes.
"$source_dir/scripts/install.sh" --package "$package" "$folder" \
  --second-copy "sftp://backup@nas.example.lan:2222/srv/dormivo" >"$work/install.out"
grep -qxF $'SecondCopy=sftp://backup@nas.example.lan:2222/srv/dormivo\r' "$folder/MySet.ini" ||
  fail "--second-copy wrote: $(cat "$folder/MySet.ini")"
grep -qxF $'UpdateHost=https://update.example.lan:8443\r' "$folder/MySet.ini" ||
  fail "--second-copy lost the update server"
grep -qF "第二份备份的位置已保存：sftp://backup@nas.example.lan:2222/srv/dormivo" "$work/install.out" ||
  fail "install.sh --second-copy says: $(cat "$work/install.out")"
cp "$folder/MySet.ini" "$work/MySet.second"
touch -d '2020-01-01' "$folder/Safrendo"
if "$source_dir/scripts/install.sh" --package "$package" "$folder" \
  --second-copy "ftp://nas.example.lan/dormivo" >"$work/install.out" 2>"$work/install.err"; then
  fail "install.sh took a second copy over ftp"
fi
grep -qF "ftp://nas.example.lan/dormivo" "$work/install.err" ||
  fail "a refused second copy is said as: $(cat "$work/install.err")"
cmp "$folder/MySet.ini" "$work/MySet.second" || fail "a refused second copy changed MySet.ini"
[ "$(stat -c %Y "$folder/Safrendo")" = "$(date -d 2020-01-01 +%s)" ] ||
  fail "a refused second copy still replaced the programs"

# Uninstall takes the programs, menu entries, units and lock files, and the
# folders install made once they are empty; it keeps the user's data and says
# exactly what it kept. The tools' lock files are there as a run leaves them.
: >"$folder/.dormivo.lock"
: >"$folder/update/.novaroll.lock"
[ -e "$folder/MySet.ini.lock" ] || fail "no tool's save made MySet.ini.lock"

# While a tool runs (it holds the program folder's lock shared) nothing goes:
# MySet.ini.lock is what orders that tool's writes of MySet.ini.
exec 8<"$folder/.dormivo.lock"
flock -s 8
if "$source_dir/scripts/uninstall.sh" "$HOME/Programs/My Dormivo" >"$work/uninstall.out" 2>&1; then
  fail "uninstall ran while a tool runs"
fi
grep -qF "a Dormivo tool is running from $folder" "$work/uninstall.out" ||
  fail "uninstall beside a running tool says: $(cat "$work/uninstall.out")"
[ -e "$folder/MySet.ini.lock" ] && [ -x "$folder/Safrendo" ] ||
  fail "uninstall beside a running tool removed files"
exec 8<&-

"$source_dir/scripts/uninstall.sh" "$HOME/Programs/My Dormivo" >"$work/uninstall.out"
cmp "$folder/MySet.ini" "$work/MySet.second" || fail "uninstall changed MySet.ini"
! systemctl --user is-enabled safrendo-backup.timer >/dev/null 2>&1 ||
  fail "the timer is still enabled after uninstall"
left_in_home=$(cd "$HOME" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left_in_home" = "./Programs " ] || fail "uninstall left in the home: $left_in_home"
left=$(cd "$folder" && find . -mindepth 1 | sort | tr '\n' ' ')
# MySet.ini.lock goes with the other lock files: with no tool left to run,
# nothing orders writes of MySet.ini any more.
[ "$left" = "./MySet.ini ./backup-catalogue.sqlite ./database ./database/QV_Lodvik.dat ./log ./log/backup.log " ] ||
  fail "uninstall left in the folder: $left"
grep -qxF "Kept in $folder: MySet.ini, backup-catalogue.sqlite, database/ (1 file), log/ (1 file)" "$work/uninstall.out" ||
  fail "uninstall says: $(cat "$work/uninstall.out")"

# A folder that install made and that holds nothing afterwards goes too.
"$source_dir/scripts/install.sh" --package "$package" "$work/fresh/Dormivo" >/dev/null
"$source_dir/scripts/uninstall.sh" "$work/fresh/Dormivo" >"$work/uninstall.out"
[ ! -e "$work/fresh" ] || fail "uninstall left $(cd "$work/fresh" && find . | tr '\n' ' ')"
grep -qF "the folder, which install made, is removed" "$work/uninstall.out" ||
  fail "uninstall says: $(cat "$work/uninstall.out")"
echo "install, second install and uninstall behave"
