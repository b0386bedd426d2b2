#!/usr/bin/env bash
# Removes what scripts/install.sh put in place: the three programs in FOLDER
# (default ~/Dormivo) and their menu entries and icons. The user's data stays:
# MySet.ini, database/, log/ and update/ are not removed.
#   scripts/uninstall.sh [FOLDER]
set -euo pipefail
folder=${1:-$HOME/Dormivo}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
for tool in Safrendo Setvanta Novaroll; do
  rm -f "$folder/$tool"
done
for icon in dormivo-safrendo dormivo-setvanta dormivo-novaroll; do
  rm -f "$data_home/applications/$icon.desktop" "$data_home/icons/hicolor/scalable/apps/$icon.svg"
done
command -v update-desktop-database >/dev/null &&
  update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true
echo "Removed the programs from $folder and their menu entries; MySet.ini, database/ and log/ are kept."
