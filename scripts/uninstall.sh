#!/usr/bin/env bash
# Removes what scripts/install.sh put in place: the three programs in FOLDER
# (default ~/Dormivo), their menu entries and icons, the nightly backup timer
# and its units, the tools' lock files (MySet.ini.lock too: it holds nothing),
# and the folders install made when they are empty. The user's data stays,
# and the last line says what was kept.
#   scripts/uninstall.sh [FOLDER]
set -euo pipefail
source "$(dirname "$0")/common.sh"
folder=${1:-$HOME/Dormivo}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
unit_dir=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user
if [ ! -d "$folder" ]; then
  echo "uninstall.sh: no folder $folder" >&2
  exit 2
fi
folder=$(cd "$folder" && pwd -P)

# A running tool holds the program folder's lock shared; it is not pulled away
# from under it. The lock stays held here until the end, so no tool starts
# while the lock files go: MySet.ini.lock may only go while no tool can write
# MySet.ini (shared/SettingsFileLock.h).
if [ -e "$folder/.dormivo.lock" ]; then
  exec 9<"$folder/.dormivo.lock"
  if ! flock -n -x 9; then
    echo "uninstall.sh: a Dormivo tool is running from $folder; close it and run this again" >&2
    exit 1
  fi
fi

# The timer only when it is the one for this folder.
timer=
if grep -qsF "ExecStart=\"$folder/Safrendo\"" "$unit_dir/safrendo-backup.service"; then
  if systemctl --user show-environment >/dev/null 2>&1; then
    systemctl --user disable --now safrendo-backup.timer >/dev/null 2>&1 || true
  fi
  timer=", and the nightly backup timer"
  rm -f "$unit_dir/timers.target.wants/safrendo-backup.timer" \
    "$unit_dir/safrendo-backup.service" "$unit_dir/safrendo-backup.timer" \
    "$unit_dir/safrendo-backup-failed.service" "$data_home/dormivo/safrendo-backup-failed.sh"
  if systemctl --user show-environment >/dev/null 2>&1; then
    systemctl --user daemon-reload || true
  fi
fi

for tool in "${DORMIVO_TOOLS[@]}"; do
  rm -f "$folder/$tool"
done
rm -f "$folder/.dormivo.lock" "$folder/update/.novaroll.lock" "$folder/MySet.ini.lock"
for icon in dormivo-safrendo dormivo-setvanta dormivo-novaroll; do
  rm -f "$data_home/applications/$icon.desktop" "$data_home/icons/hicolor/scalable/apps/$icon.svg"
done
command -v update-desktop-database >/dev/null &&
  update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true

# Folders install made, deepest first, each only when nothing is left in it.
record=$folder/.dormivo-installed
if [ -f "$record" ]; then
  made=$(sort -r "$record")
  rm -f "$record"
  while IFS= read -r dir; do
    [ -n "$dir" ] && [ -d "$dir" ] || continue
    # The menu's cache that update-desktop-database keeps beside the entries.
    if [ "$dir" = "$data_home/applications" ] && [ "$(ls -A "$dir")" = mimeinfo.cache ]; then
      rm -f "$dir/mimeinfo.cache"
    fi
    rmdir "$dir" 2>/dev/null || true
  done <<<"$made"
fi

echo "Removed the programs from $folder, their menu entries and icons$timer."
if [ -d "$folder" ]; then
  kept=()
  while IFS= read -r -d '' entry; do
    name=${entry#"$folder"/}
    if [ -d "$entry" ]; then
      files=$(find "$entry" -type f | wc -l)
      [ "$files" -eq 1 ] && kept+=("$name/ (1 file)") || kept+=("$name/ ($files files)")
    else
      kept+=("$name")
    fi
  done < <(find "$folder" -mindepth 1 -maxdepth 1 -print0 | sort -z)
  if [ ${#kept[@]} -gt 0 ]; then
    (IFS=,; echo "Kept in $folder:${kept[*]/#/ }")
  else
    echo "Nothing was left in $folder; the folder stays."
  fi
else
  echo "Nothing was left in $folder, and the folder, which install made, is removed."
fi
if [ -f "${XDG_CONFIG_HOME:-$HOME/.config}/QtProject.conf" ]; then
  echo "Kept ${XDG_CONFIG_HOME:-$HOME/.config}/QtProject.conf: Qt's file dialog history, shared by every Qt program."
fi
