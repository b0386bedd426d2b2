#!/usr/bin/env bash
# Installs the Dormivo program folder and its menu entries for this user, and
# with --nightly the systemd user timer that backs the database up each night.
#   scripts/install.sh [--package Dormivo.tar.gz] [FOLDER] [--nightly HH:MM [--keep N]]
#                      [--update-host URL]
#                      [--second-copy TARGET [--s3-endpoint URL] [--s3-region REGION]]
# FOLDER defaults to ~/Dormivo and is made when missing. Without --package the
# three tools are built and packaged first. The user's MySet.ini, database/,
# log/ and update/ in FOLDER are left as they are: only the programs, the menu
# entries and the timer are replaced. --update-host sets the update server the
# updater asks (host[:port] or https://host[:port]; empty: the built-in one),
# the one key it writes into FOLDER's MySet.ini. --second-copy sets where the
# backup tool puts a second copy of every proven backup (a folder,
# sftp://user@host[:port]/path or s3://bucket[/prefix] with --s3-endpoint;
# empty: none), written into MySet.ini's DBBak section by the backup tool.
# scripts/uninstall.sh FOLDER undoes the rest.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$source_dir/scripts/common.sh"
fail() {
  echo "install.sh: $*" >&2
  exit 2
}
package=
folder=
nightly=
keep=
update_host=
set_update_host=no
second_copy=()
while [ $# -gt 0 ]; do
  case "$1" in
    --package) package=${2:-}; shift 2 ;;
    --nightly) nightly=${2:-}; shift 2 ;;
    --keep) keep=${2:-}; shift 2 ;;
    --update-host)
      [ $# -ge 2 ] || fail "--update-host takes the update server's address (empty for the built-in one)"
      update_host=$2
      set_update_host=yes
      shift 2
      ;;
    --second-copy)
      [ $# -ge 2 ] || fail "--second-copy takes where the second copy goes (empty for none)"
      second_copy+=(--second-copy "$2")
      shift 2
      ;;
    --s3-endpoint | --s3-region)
      [ $# -ge 2 ] || fail "$1 takes a value"
      second_copy+=("--${1#--s3-}" "$2")
      shift 2
      ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) fail "unknown option $1" ;;
    *) folder=$1; shift ;;
  esac
done
folder=${folder:-$HOME/Dormivo}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
unit_dir=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user
case "$folder" in
  *[\"\`\$\\%]*)
    fail "the folder may not hold \" \` \$ \\ or % (menu entries and systemd units cannot name it): $folder"
    ;;
esac
if [ -n "$nightly" ]; then
  case "$data_home" in
    *[\"\`\$\\%]*) fail "XDG_DATA_HOME may not hold \" \` \$ \\ or % (a systemd unit names a file in it)" ;;
  esac
fi
if [ -n "$nightly" ] && ! [[ "$nightly" =~ ^([01][0-9]|2[0-3]):[0-5][0-9]$ ]]; then
  fail "--nightly takes a time of day as HH:MM (00:00 to 23:59), not '$nightly'"
fi
if [ -n "$keep" ]; then
  [ -n "$nightly" ] || fail "--keep goes with --nightly"
  [[ "$keep" =~ ^[1-9][0-9]{0,5}$ ]] || fail "--keep takes a whole number of backups, 1 or more, not '$keep'"
fi


# What this install makes is recorded in FOLDER, so uninstall removes exactly
# that and no folder that was there before.
made=()
make_dir() {
  local dir
  for dir in "$@"; do
    [ -d "$dir" ] && continue
    local missing=$dir parents=()
    while [ ! -d "$missing" ]; do
      parents=("$missing" ${parents[@]+"${parents[@]}"})
      missing=$(dirname "$missing")
    done
    mkdir -p "$dir"
    made+=("${parents[@]}")
  done
}
make_dir "$folder"
folder=$(cd "$folder" && pwd -P)
record=$folder/.dormivo-installed
[ ! -f "$record" ] || mapfile -t -O 0 earlier <"$record"

if [ -z "$package" ]; then
  "$source_dir/scripts/package.sh"
  package=$source_dir/build/Dormivo.tar.gz
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$package" -C "$unpacked"
staged=$unpacked/Dormivo
units=$staged/share/systemd
[ -d "$units" ] || units=$source_dir/packaging/systemd
# Tried on the unpacked copy first, by the rule the tools take it by: a value
# the updater could not ask stops the install before anything is replaced.
if [ "$set_update_host" = yes ] && ! "$staged/Setvanta" --update-host "$update_host" >/dev/null; then
  fail "the update server '$update_host' is refused (the reason is above); nothing was replaced"
fi
if [ ${#second_copy[@]} -gt 0 ] && ! "$staged/Safrendo" "${second_copy[@]}" >/dev/null; then
  fail "the second copy's target is refused (the reason is above); nothing was replaced"
fi

# Programs replaced whole (a running tool keeps its old file); the folders the
# tools use made when missing and never emptied.
for tool in "${DORMIVO_TOOLS[@]}"; do
  install -m 755 "$staged/$tool" "$folder/.$tool.new"
  mv -f "$folder/.$tool.new" "$folder/$tool"
done
make_dir "$folder/database" "$folder/log" "$folder/update"

make_dir "$data_home/applications" "$data_home/icons/hicolor/scalable/apps"
while IFS=$'\t' read -r tool icon name name_zh comment comment_zh; do
  case "$tool" in '#'* | '') continue ;; esac
  install -m 644 "$staged/share/icons/$icon.svg" "$data_home/icons/hicolor/scalable/apps/$icon.svg"
  # Exec quotes the path, so a folder with blanks still starts the tool.
  cat >"$data_home/applications/$icon.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=$name
Name[zh_CN]=$name_zh
Comment=$comment
Comment[zh_CN]=$comment_zh
Exec="$folder/$tool"
Path=$folder
Icon=$icon
Terminal=false
Categories=Office;
ENTRY
done <"$staged/share/menu-entries.tsv"
command -v update-desktop-database >/dev/null &&
  update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true
echo "Installed in $folder, with menu entries in $data_home/applications"

user_manager() { systemctl --user show-environment >/dev/null 2>&1; }
if [ -n "$nightly" ]; then
  notifier=$data_home/dormivo/safrendo-backup-failed.sh
  make_dir "$data_home/dormivo" "$unit_dir/timers.target.wants"
  install -m 755 "$units/safrendo-backup-failed.sh" "$notifier"
  keep_option=
  [ -z "$keep" ] || keep_option=" --keep $keep"
  # As a sed replacement: | & and \ stand for themselves.
  literal() { printf '%s' "$1" | sed 's/[|&\\]/\\&/g'; }
  fill() {
    sed -e "s|@FOLDER@|$(literal "$folder")|g" -e "s|@KEEP@|$keep_option|g" \
      -e "s|@TIME@|$nightly|g" -e "s|@NOTIFIER@|$(literal "$notifier")|g" \
      "$units/$1" >"$unit_dir/$1"
  }
  fill safrendo-backup.service
  fill safrendo-backup.timer
  fill safrendo-backup-failed.service
  if user_manager; then
    systemctl --user daemon-reload
    systemctl --user enable --now safrendo-backup.timer
    echo "Nightly backup at $nightly enabled: systemctl --user list-timers safrendo-backup.timer"
  else
    # What `systemctl --user enable` would do; the timer starts with the
    # user's next systemd session.
    ln -sfn ../safrendo-backup.timer "$unit_dir/timers.target.wants/safrendo-backup.timer"
    echo "Nightly backup at $nightly enabled in $unit_dir; no systemd user manager runs here now,"
    echo "so the timer starts with your next login (or: systemctl --user daemon-reload; systemctl --user start safrendo-backup.timer)."
  fi
  echo "To back up while nobody is logged in: loginctl enable-linger \"\$USER\""
fi

{
  [ -z "${earlier+x}" ] || printf '%s\n' "${earlier[@]}"
  [ ${#made[@]} -eq 0 ] || printf '%s\n' "${made[@]}"
} | awk 'NF && !seen[$0]++' >"$record"

# Setvanta writes the one key into the user's MySet.ini (made when missing),
# keeping every other line as it is.
if [ "$set_update_host" = yes ]; then
  "$folder/Setvanta" --update-host "$update_host"
fi

# The backup tool writes the second copy's keys into DBBak, the same way.
if [ ${#second_copy[@]} -gt 0 ]; then
  "$folder/Safrendo" "${second_copy[@]}"
fi
